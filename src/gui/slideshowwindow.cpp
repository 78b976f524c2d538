#include "gui/slideshowwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace ambrel::gui {
namespace {

constexpr int kButtonWidth = 44;
constexpr int kButtonHeight = 22;

QPushButton* smallButton(QWidget* parent, const char* objectName, const char* caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    b->setFixedSize(kButtonWidth, kButtonHeight);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QRect screenRect() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

SlideshowWindow::SlideshowWindow(app::Tmyambrel& app, QWidget* browserWidget, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_app(app), m_browser(browserWidget) {
    setObjectName("slideshowWindow");
    setWindowTitle("fullsize");
    m_browser->setParent(this);
    m_browser->setObjectName("slideshowBrowser");
    m_stop = smallButton(this, "stopButton", "Stop");
    m_start = smallButton(this, "startButton", "Start");
    m_plus = smallButton(this, "plusButton", "+");
    m_minus = smallButton(this, "minusButton", "-");
    const auto run = [this](void (slideshow::Slideshow::*command)()) {
        return [this, command] {
            if (m_show != nullptr) {
                // std::invoke: (object.*member)() here miscompiles under GCC 12's sanitizers.
                m_app.runCommand([this, command] { std::invoke(command, *m_show); });
            }
        };
    };
    connect(m_stop, &QPushButton::clicked, this, run(&slideshow::Slideshow::stopClose));
    connect(m_start, &QPushButton::clicked, this, run(&slideshow::Slideshow::start));
    connect(m_plus, &QPushButton::clicked, this, run(&slideshow::Slideshow::next));
    connect(m_minus, &QPushButton::clicked, this, run(&slideshow::Slideshow::previous));
    // Another window of the program taking over ends this one's activation; a modal box
    // (a message, a prompt, a file dialog) does not.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus == nullptr || focus == windowHandle()) {
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowHandle() == focus && w != this && !w->isModal()) {
                m_activeForm = false;
            }
        }
    });
    setGeometry(screenRect());
}

SlideshowWindow::~SlideshowWindow() {
    qApp->removeEventFilter(this);
    setShow(nullptr);
}

void SlideshowWindow::setShow(slideshow::Slideshow* show) {
    if (m_show != nullptr) {
        m_show->setObserver(nullptr);
    }
    m_show = show;
    if (m_show != nullptr) {
        m_show->setObserver(this);
        viewChanged();
    }
}

void SlideshowWindow::open() {
    m_show->open();
    fillScreen();
    show();
    raise();
    activateWindow();
    // Shown from another window, this one is activated: the show starts even where the
    // window manager keeps the focus elsewhere (or there is none to give it).
    startActivation();
}

void SlideshowWindow::startActivation() {
    if (m_activeForm) {
        return;
    }
    m_activeForm = true;
    // The show runs from the event loop, not inside the handling of what activated it.
    QTimer::singleShot(0, this, [this] { activateShow(); });
}

void SlideshowWindow::fillScreen() {
    setGeometry(screenRect());
}

void SlideshowWindow::activateShow() {
    if (!isVisible() || m_show == nullptr) {
        return;
    }
    fillScreen();
    m_app.runCommand([this] { m_show->activate(); });
}

void SlideshowWindow::viewChanged() {
    if (m_show == nullptr) {
        return;
    }
    const slideshow::SlideshowView& v = m_show->view();
    m_stop->setText(QString::fromUtf8(v.stopCaption.c_str()));
    m_stop->setVisible(v.stopVisible);
    m_start->setVisible(v.startVisible);
    m_plus->setVisible(v.plusVisible);
    m_minus->setVisible(v.minusVisible);
    placeButtons();
}

void SlideshowWindow::closeWindow() {
    hide();
}

void SlideshowWindow::setHidden(bool hidden) {
    m_panelHidden = hidden;
    // Full screen covers the desktop's panel; without it the window keeps the screen's size
    // and the window manager may put its panel above.
    if (hidden) {
        setWindowState(windowState() | Qt::WindowFullScreen);
    } else {
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        fillScreen();
    }
}

bool SlideshowWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowActivate:
            startActivation();
            break;
        case QEvent::Show:
            qApp->installEventFilter(this);
            break;
        case QEvent::Hide:
            qApp->removeEventFilter(this);
            m_activeForm = false;
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

bool SlideshowWindow::eventFilter(QObject* watched, QEvent* event) {
    if (m_show == nullptr || !isVisible()) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            // Each pointer message, whichever widget it is for, passes on untouched.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->globalPosition().toPoint() - screenRect().topLeft();
            const bool right = (mouse->buttons() & Qt::RightButton) != 0;
            m_show->watch(at.x(), at.y(), right);
            break;
        }
        case QEvent::KeyPress:
            // The browser keeps the keyboard focus; Escape is taken before it sees it.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
                QApplication::activeWindow() == this) {
                m_app.runCommand([this] { m_show->escape(); });
                return true;
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void SlideshowWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_show != nullptr) {
        m_app.runCommand([this] { m_show->escape(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void SlideshowWindow::closeEvent(QCloseEvent* event) {
    if (m_show != nullptr) {
        m_show->windowClosed();
    }
    QWidget::closeEvent(event);
}

void SlideshowWindow::resizeEvent(QResizeEvent* event) {
    m_browser->setGeometry(rect());
    placeButtons();
    QWidget::resizeEvent(event);
}

void SlideshowWindow::placeButtons() {
    // "Stop" in the top-right corner, the others shown to its left without gaps.
    int x = width() - kButtonWidth;
    for (QPushButton* b : {m_stop, m_start, m_plus, m_minus}) {
        b->move(x, 0);
        b->raise();
        if (!b->isHidden()) {
            x -= kButtonWidth;
        }
    }
}

}  // namespace ambrel::gui
