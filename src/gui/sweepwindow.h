#pragma once

#include <QDialog>

#include "core/app/app.h"
#include "core/app/linksweep.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace ambrel::gui {

// The "Sweep" window: the counts of a link-health sweep as they come, "Stop", the entries
// that are not live with their verdict and why, and "Remove these".
class SweepWindow final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SweepWindow)

public:
    SweepWindow(app::LinkSweep& sweep, app::Tmyambrel& app, QWidget* parent = nullptr);
    ~SweepWindow() override;

    // Shows the window and sweeps the list shown; a sweep under way is only brought forward.
    void sweepShownList();

protected:
    // A window closed or hidden by the program stops its sweep; one minimised goes on.
    void hideEvent(QHideEvent* event) override;

private:
    void takeState();

    app::LinkSweep& m_sweep;
    app::Tmyambrel& m_app;
    QLabel* m_group = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_done = nullptr;
    QLabel* m_live = nullptr;
    QLabel* m_dead = nullptr;
    QLabel* m_disguised = nullptr;
    QLabel* m_unreachable = nullptr;
    QTreeWidget* m_results = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_remove = nullptr;
    std::size_t m_shownRows = 0;
};

}  // namespace ambrel::gui
