#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/platform/browser.h"
#include "core/platform/ui.h"

namespace ambrel::slideshow {

// Milliseconds from a fixed start; tests step it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
};

class SteadyClock final : public Clock {
public:
    std::int64_t nowMs() const override;
};

// The entries shown: those of the picture list in their displayed order, read afresh at each
// use because the list may change while the show waits.
class SlideSource {
public:
    virtual ~SlideSource() = default;
    virtual int count() const = 0;
    virtual std::string path(int index) const = 0;
    virtual int firstSelected() const = 0;  // -1 when nothing is selected
};

// The desktop's panel: the show hides it and shows it again.
class Taskbar {
public:
    virtual ~Taskbar() = default;
    virtual void setHidden(bool hidden) = 0;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// What the window shows of the show: its four buttons and the caption of "Stop".
struct SlideshowView {
    bool stopVisible = true;
    bool startVisible = true;
    bool plusVisible = true;
    bool minusVisible = true;
    std::string stopCaption = "Stop";
    bool operator==(const SlideshowView&) const = default;
};

// Told when the buttons change and when the show closes its window.
class SlideshowObserver {
public:
    virtual ~SlideshowObserver() = default;
    virtual void viewChanged() {}
    virtual void closeWindow() {}
};

struct SlideshowServices {
    platform::Ui& ui;
    platform::Browser& browser;  // the slideshow window's own browser
    SlideSource& slides;
    Clock& clock;
    Taskbar& taskbar;
    std::function<ScreenSize()> screen;
    // The general settings at the moment of use: the wait between pictures in milliseconds
    // (throws when the setting is not a whole number) and whether to fit pictures.
    std::function<int()> waitMs;
    std::function<bool()> resizeToScreen;
};

// The full-screen slideshow (Tfullsize). The show loop and the buttons nest: the buttons are
// handled while the loop waits and processes window messages, and the flags below are all
// they share. Everything runs on the one user-interface thread.
class Slideshow final : private platform::BrowserListener {
public:
    explicit Slideshow(SlideshowServices services);
    ~Slideshow() override;
    Slideshow(const Slideshow&) = delete;
    Slideshow& operator=(const Slideshow&) = delete;

    // The main window's "Slideshow": the caller shows the window; the panel goes.
    void open();
    // Each time the window becomes the program's active window: a new show from the first
    // selected entry to the end of the list. Returns when that show ends or is stopped.
    // An error (a wait that is not a whole number) leaves the show stopped and is thrown.
    void activate();
    // "Stop" / "Close".
    void stopClose();
    // "Start": continues a stopped show after the current entry.
    void start();
    void next();      // "+"
    void previous();  // "-"
    // Escape: the show ends and the window closes, the panel comes back.
    void escape();
    // The window was closed by other means than its buttons.
    void windowClosed();
    // The message watch: the pointer in screen pixels and the right button, on every
    // message while the window is visible.
    void watch(int x, int y, bool rightButton);

    // Fits the single picture of the loaded document to the screen (document complete).
    void fitToScreen();

    const SlideshowView& view() const { return m_view; }
    int currentIndex() const { return m_index; }
    bool running() const { return m_running; }
    bool waiting() const { return m_waiting; }
    bool closed() const { return m_closed; }
    void setObserver(SlideshowObserver* observer) { m_observer = observer; }

private:
    void documentComplete() override { fitToScreen(); }
    void wait(int ms);
    void show(int index);
    void setView(const SlideshowView& view);
    void setTaskbarHidden(bool hidden);
    void endOfList();
    void closeSteps();

    SlideshowServices m_s;
    SlideshowView m_view;
    SlideshowObserver* m_observer = nullptr;
    int m_index = 0;
    bool m_running = false;
    bool m_waiting = false;
    bool m_closed = false;
    int m_taskbarHidden = -1;  // unknown until first set
};

}  // namespace ambrel::slideshow
