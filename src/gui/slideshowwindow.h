#pragma once

#include <QWidget>

#include "core/app/app.h"
#include "core/slideshow/slideshow.h"

class QPushButton;

namespace ambrel::gui {

// The full-screen slideshow (Tfullsize): a borderless window the size of the screen holding
// the browser, with "Stop", "Start", "+" and "-" at its top edge. The show itself is core's;
// this window reports activation, keys and the pointer, and shows what core decides.
// Hiding the desktop's panel is the window covering the whole screen in full-screen state.
class SlideshowWindow final : public QWidget,
                              public slideshow::SlideshowObserver,
                              public slideshow::Taskbar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SlideshowWindow)

public:
    // browserWidget: the widget of the slideshow's own browser; the window takes it.
    SlideshowWindow(app::Tmyambrel& app, QWidget* browserWidget, QWidget* parent = nullptr);
    ~SlideshowWindow() override;

    // Made after the window, as the show needs the window as its panel and observer; null
    // lets go of it.
    void setShow(slideshow::Slideshow* show);
    // The main window's "Slideshow".
    void open();

    void viewChanged() override;
    void closeWindow() override;
    void setHidden(bool hidden) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startActivation();
    void activateShow();
    void placeButtons();
    void fillScreen();

    app::Tmyambrel& m_app;
    slideshow::Slideshow* m_show = nullptr;
    QWidget* m_browser;
    QPushButton* m_stop;
    QPushButton* m_start;
    QPushButton* m_plus;
    QPushButton* m_minus;
    // The window is the program's active window: coming back to it from a message box or a
    // prompt is no new activation, only from another window of the program or from closed.
    bool m_activeForm = false;
    bool m_closing = false;
    bool m_panelHidden = true;
};

}  // namespace ambrel::gui
