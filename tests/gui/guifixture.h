#pragma once

#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/datafolder.h"
#include "core/platform/fake_browser.h"
#include "core/storage/textfile.h"
#include "gui/application.h"

namespace ambrel::test {

// The window's child of that object name; a missing one ends the test program at once, with
// the name, rather than failing later on a null pointer.
template <typename T>
T* child(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(name);
    if (found == nullptr) {
        qFatal("no %s", name);
    }
    return found;
}

// Runs step from the event loop, at once and then 10 ms after each time it returned false,
// until it returns true or this object goes: how a test answers a modal window from inside
// that window's own event loop. It ends with the test's scope, so it never runs on into the
// next test or past the locals it writes to.
class [[nodiscard]] Poll {
public:
    explicit Poll(std::function<bool()> step) : m_step(std::move(step)) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (!m_step()) {
                m_timer.start(10);
            }
        });
        m_timer.start(0);
    }
    Poll(const Poll&) = delete;
    Poll& operator=(const Poll&) = delete;

private:
    std::function<bool()> m_step;
    QTimer m_timer;
};

// Answers the next modal dialog once it is up, while the returned object lives.
inline Poll answerModal(std::function<void(QWidget*)> answer) {
    return Poll([answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr) {
            answer(modal);
        }
        return modal != nullptr;
    });
}

// Accepts the next message box once it is up and keeps its text, while the returned object
// lives.
inline Poll acceptMessageBox(QString& text) {
    return Poll([&text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            text = box->text();
            box->accept();
        }
        return box != nullptr;
    });
}

// The whole program's windows on a fresh data folder, with a fake browser in place of the
// web engine so the tests see where it was sent.
struct GuiFixture {
    // prepare lays out files in the data folder; configure changes the options with the
    // fixture's root folder at hand (a running copy's guard, say).
    explicit GuiFixture(
        std::vector<std::string> arguments = {},
        const std::function<void(const std::string&)>& prepare = {},
        const std::function<void(gui::GuiOptions&, const std::string&)>& configure = {}) {
        char pattern[] = "/tmp/ambrel-gui-XXXXXX";
        root = std::string(::mkdtemp(pattern)) + "/";
        folder = root + "data/";
        platform::ensureDataLayout(folder);
        if (prepare) {
            prepare(folder);
        }
        gui::GuiOptions options{folder, std::move(arguments), root + "registry.reg", &browser,
                                new QLabel("browser")};
        options.slideshowBrowser = &slideshowBrowser;
        options.slideshowBrowserWidget = new QLabel("slideshow browser");
        if (configure) {
            configure(options, root);
        }
        app = std::make_unique<gui::GuiApplication>(std::move(options));
        app->start();
    }
    ~GuiFixture() {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    GuiFixture(const GuiFixture&) = delete;
    GuiFixture& operator=(const GuiFixture&) = delete;

    std::string read(const std::string& relative) const {
        return storage::readBytes(folder + relative);
    }

    std::string root;
    std::string folder;
    platform::FakeBrowser browser;
    platform::FakeBrowser slideshowBrowser;
    std::unique_ptr<gui::GuiApplication> app;
};

}  // namespace ambrel::test
