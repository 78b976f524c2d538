#include "core/slideshow/slideshow.h"

#include <algorithm>
#include <chrono>

namespace ambrel::slideshow {
namespace {

constexpr const char* kStop = "Stop";
constexpr const char* kClose = "Close";
// The rows at the top where the buttons appear and at the bottom where the panel does.
constexpr int kEdgeRows = 50;

}  // namespace

std::int64_t SteadyClock::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Slideshow::Slideshow(SlideshowServices services) : m_s(std::move(services)) {
    m_s.browser.setListener(this);
}

Slideshow::~Slideshow() {
    m_s.browser.setListener(nullptr);
}

void Slideshow::setView(const SlideshowView& view) {
    if (view == m_view) {
        return;
    }
    m_view = view;
    if (m_observer != nullptr) {
        m_observer->viewChanged();
    }
}

void Slideshow::setTaskbarHidden(bool hidden) {
    if (m_taskbarHidden == static_cast<int>(hidden)) {
        return;
    }
    m_taskbarHidden = static_cast<int>(hidden);
    m_s.taskbar.setHidden(hidden);
}

void Slideshow::show(int index) {
    m_s.browser.navigate(m_s.slides.path(index));
}

void Slideshow::open() {
    setTaskbarHidden(true);
}

void Slideshow::activate() {
    SlideshowView v = m_view;
    v.startVisible = false;
    v.stopCaption = kStop;
    setView(v);
    m_running = true;
    m_closed = false;
    m_index = std::max(m_s.slides.firstSelected(), 0);
    const int steps = m_s.slides.count() - m_index;
    try {
        for (int step = 0; step < steps; ++step) {
            if (m_index < 0 || m_index >= m_s.slides.count()) {
                break;
            }
            show(m_index);
            if (!m_running || m_closed) {
                break;
            }
            wait(m_s.waitMs());
            ++m_index;
        }
    } catch (...) {
        // The show stops on the picture it shows, in the stopped state.
        m_running = false;
        m_waiting = false;
        v = m_view;
        v.stopCaption = kClose;
        v.startVisible = true;
        setView(v);
        throw;
    }
    if (m_running) {
        endOfList();
    }
}

void Slideshow::endOfList() {
    m_index = 0;
    m_s.browser.stop();
    SlideshowView v = m_view;
    v.startVisible = true;
    v.stopCaption = kClose;
    setView(v);
    m_running = false;
}

void Slideshow::wait(int ms) {
    const std::int64_t begin = m_s.clock.nowMs();
    std::int64_t elapsed = 0;
    do {
        m_waiting = true;
        m_s.ui.processEvents(static_cast<int>(std::max<std::int64_t>(ms - elapsed + 1, 0)));
        elapsed = m_s.clock.nowMs() - begin;
    } while (ms > 0 && elapsed <= ms && m_running);
    m_waiting = false;
    if (!m_running) {
        SlideshowView v = m_view;
        v.stopCaption = kClose;
        setView(v);
    }
}

void Slideshow::closeSteps() {
    setTaskbarHidden(false);
    m_closed = true;
    SlideshowView v = m_view;
    v.startVisible = false;
    setView(v);
    if (m_observer != nullptr) {
        m_observer->closeWindow();
    }
}

void Slideshow::stopClose() {
    if (m_running || m_waiting) {
        m_s.browser.stop();
    } else {
        closeSteps();
    }
    m_running = false;
    m_s.ui.processEvents(0);
    SlideshowView v = m_view;
    v.startVisible = true;
    setView(v);
}

void Slideshow::start() {
    m_s.ui.processEvents(0);
    SlideshowView v = m_view;
    v.startVisible = false;
    v.stopCaption = kStop;
    setView(v);
    m_running = true;
    try {
        // The index itself walks the list, so "+" and "-" during a wait move the show on.
        while (++m_index < m_s.slides.count()) {
            show(m_index);
            if (!m_running) {
                return;
            }
            wait(m_s.waitMs());
        }
    } catch (...) {
        m_running = false;
        m_waiting = false;
        v = m_view;
        v.stopCaption = kClose;
        v.startVisible = true;
        setView(v);
        throw;
    }
    endOfList();
}

void Slideshow::next() {
    const int last = m_s.slides.count() - 1;
    if (last < 0) {
        return;
    }
    ++m_index;
    if (m_index > last) {
        m_index = 1;
    }
    // With a single entry there is no second one: that entry stays.
    m_index = std::min(m_index, last);
    show(m_index);
}

void Slideshow::previous() {
    const int last = m_s.slides.count() - 1;
    if (last < 0) {
        return;
    }
    --m_index;
    if (m_index < 1 || m_index > last) {
        m_index = last;
    }
    show(m_index);
}

void Slideshow::escape() {
    if (m_running || m_waiting) {
        m_s.browser.stop();
    }
    m_running = false;
    closeSteps();
}

void Slideshow::windowClosed() {
    m_running = false;
    m_closed = true;
    setTaskbarHidden(false);
}

void Slideshow::watch(int x, int y, bool rightButton) {
    (void)x;
    const ScreenSize screen = m_s.screen();
    setTaskbarHidden(rightButton || y <= screen.height - kEdgeRows);
    SlideshowView v = m_view;
    const bool stopped = v.stopCaption == kClose;
    if (y > kEdgeRows) {
        v.stopVisible = v.plusVisible = v.minusVisible = false;
        if (stopped) {
            v.startVisible = false;
        }
    } else if (y < kEdgeRows) {
        v.stopVisible = v.plusVisible = v.minusVisible = true;
        if (stopped) {
            v.startVisible = true;
        }
    }
    setView(v);
}

void Slideshow::fitToScreen() {
    if (m_closed || !m_s.resizeToScreen() || m_s.browser.imageCount() != 1) {
        return;
    }
    const ScreenSize screen = m_s.screen();
    const int W = screen.width;
    const int H = screen.height;
    platform::Browser& b = m_s.browser;
    // The dimension that exceeds the screen by more is set, the other follows; on a tie the
    // width is set, so a picture too large by the same amount both ways is fitted too.
    if (b.imageWidth(0) > W - 41 && b.imageWidth(0) - W >= b.imageHeight(0) - H) {
        b.setImageWidth(0, W - 41);
    }
    if (b.imageHeight(0) > H - 51 && b.imageWidth(0) - W < b.imageHeight(0) - H) {
        b.setImageHeight(0, H - 51);
    }
}

}  // namespace ambrel::slideshow
