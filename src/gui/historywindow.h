#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "core/app/app.h"
#include "core/app/historywindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace ambrel::gui {

class HistoryTableModel;

// "History": the upload history with its search, target filter and the buttons that copy,
// open and forget the selected uploads. It reads the history again each time it is shown.
class HistoryWindow final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryWindow)

public:
    HistoryWindow(app::HistoryWindow& state, app::Tmyambrel& app, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // Shows the window in front, read afresh.
    void present();

    QTableView* table() const { return m_table; }
    QMenu* copyAsMenu() const { return m_copyAs; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Runs a change of the core state and shows what it left.
    void run(const std::function<void()>& change);
    void takeState();
    void selectionToCore();
    void fillCopyAsMenu();

    app::HistoryWindow& m_state;
    app::Tmyambrel& m_app;
    QLineEdit* m_search = nullptr;
    QComboBox* m_targets = nullptr;
    QTableView* m_table = nullptr;
    HistoryTableModel* m_model = nullptr;
    QLabel* m_count = nullptr;
    QMenu* m_copyAs = nullptr;
    std::vector<QPushButton*> m_selectionButtons;
    bool m_taking = false;
};

}  // namespace ambrel::gui
