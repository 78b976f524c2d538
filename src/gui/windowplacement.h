#pragma once

#include <QByteArray>
#include <QObject>

class QWidget;

namespace ambrel::gui {

// Brings a window back exactly where the person left it, frame included, each time it is shown
// again after a hide. Left to itself, Qt hands the window manager the inner position at a
// re-show while asking it to place the frame there, so under openbox and others a dialog crept
// down by its title bar; the saved geometry carries the frame and is read back the same way.
class WindowPlacement final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowPlacement)

public:
    // Watches window, which owns this object.
    explicit WindowPlacement(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QByteArray m_geometry;
};

}  // namespace ambrel::gui
