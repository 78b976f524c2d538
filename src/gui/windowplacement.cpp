#include "gui/windowplacement.h"

#include <QEvent>
#include <QWidget>

namespace ambrel::gui {

WindowPlacement::WindowPlacement(QWidget* window) : QObject(window), m_window(window) {
    window->installEventFilter(this);
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous ones come from the window manager (minimising, a desktop switch), which puts
    // the window back itself.
    if (watched == m_window && !event->spontaneous()) {
        if (event->type() == QEvent::Hide && !m_window->isMinimized()) {
            m_geometry = m_window->saveGeometry();
        } else if (event->type() == QEvent::Show && !m_geometry.isEmpty()) {
            // The show event comes before the window is mapped: the window manager sees the
            // restored place at once and nothing jumps.
            m_window->restoreGeometry(m_geometry);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ambrel::gui
