// The full-screen slideshow driven by object name, on the fake browser: the show started by
// the window's activation, its buttons, the pointer at the top edge, fitting and Escape.
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/slideshow/slideshow.h"
#include "core/storage/textfile.h"
#include "gui/mainwindow.h"
#include "gui/slideshowwindow.h"
#include "guifixture.h"

using ambrel::test::child;
using ambrel::test::GuiFixture;

namespace {

// A data folder whose default list holds the paths a.jpg, b.jpg, c.jpg.
void threeEntries(const std::string& folder) {
    std::string text;
    for (const char* n : {"a", "b", "c"}) {
        text += std::string(n) + "||/pics/" + n + ".jpg\r\n";
    }
    ambrel::storage::writeFileAtomically(folder + "listing/default.fifi", text);
}

void pointerAt(QWidget* w, int y) {
    const QPoint global = QGuiApplication::primaryScreen()->geometry().topLeft() + QPoint(300, y);
    QMouseEvent event(QEvent::MouseMove, QPointF(w->mapFromGlobal(global)), QPointF(global),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Runs action once the show is inside its wait, from the event processing of that wait, while
// the returned object lives.
ambrel::test::Poll whenWaiting(const ambrel::slideshow::Slideshow& show,
                               std::function<void()> action) {
    return ambrel::test::Poll([&show, action = std::move(action)] {
        if (!show.waiting()) {
            return false;
        }
        action();
        return true;
    });
}

std::vector<std::string> paths(std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const char* n : names) {
        out.push_back(std::string("/pics/") + n + ".jpg");
    }
    return out;
}

}  // namespace

class SlideshowTest : public QObject {
    Q_OBJECT

private slots:
    void showRunsToTheEndAndTheButtonsFollowThePointer() {
        GuiFixture f({}, threeEntries);
        f.app->core().generalSettings().timebetweenpictures = "0";
        QPushButton* open = f.app->mainWindow().button("slideshowButton");
        QVERIFY(open->isEnabled());
        open->click();
        QWidget* window = &f.app->slideshowWindow();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QString("fullsize"));
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(window->windowState() & Qt::WindowFullScreen);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(window->geometry(), screen);
        QCOMPARE(child<QWidget>(window, "slideshowBrowser")->geometry(),
                 QRect(QPoint(), screen.size()));

        // Paths go to the browser as they are; the last stays, the show stops.
        auto* stop = child<QPushButton>(window, "stopButton");
        QTRY_COMPARE(stop->text(), QString("Close"));
        QCOMPARE(f.slideshowBrowser.navigations, paths({"a", "b", "c"}));
        QCOMPARE(f.slideshowBrowser.stops, 1);
        QCOMPARE(stop->geometry().topRight(), QPoint(screen.width() - 1, 0));

        auto* start = child<QPushButton>(window, "startButton");
        auto* plus = child<QPushButton>(window, "plusButton");
        auto* minus = child<QPushButton>(window, "minusButton");
        pointerAt(window, screen.height() - 68);
        for (QPushButton* b : {stop, start, plus, minus}) {
            QVERIFY(!b->isVisible());
        }
        pointerAt(window, 10);
        for (QPushButton* b : {stop, start, plus, minus}) {
            QVERIFY(b->isVisible());
        }
        // The panel comes at the bottom rows.
        pointerAt(window, screen.height() - 20);
        QVERIFY(!(window->windowState() & Qt::WindowFullScreen));
        pointerAt(window, 10);
        QVERIFY(window->windowState() & Qt::WindowFullScreen);

        // "+" from the end of a show goes to the second entry, "-" below it to the last.
        f.slideshowBrowser.navigations.clear();
        plus->click();
        minus->click();
        QCOMPARE(f.slideshowBrowser.navigations, paths({"b", "c"}));

        // A picture larger than the screen is fitted.
        f.slideshowBrowser.images = {{screen.width() * 2, screen.height()}};
        f.slideshowBrowser.completeLoad();
        QCOMPARE(f.slideshowBrowser.images[0].width, screen.width() - 41);

        // "Close" closes the window.
        stop->click();
        QVERIFY(!window->isVisible());
        QVERIFY(f.app->slideshow().closed());
    }

    void stopDuringTheWaitThenStartAndEscape() {
        GuiFixture f({}, threeEntries);
        f.app->core().generalSettings().timebetweenpictures = "60000";
        QWidget* window = &f.app->slideshowWindow();
        auto* stop = child<QPushButton>(window, "stopButton");
        auto* start = child<QPushButton>(window, "startButton");
        ambrel::slideshow::Slideshow& show = f.app->slideshow();
        // The show waits inside the window's event handling: the clicks come from there.
        std::vector<std::string> seen;
        bool startHidden = false;
        const auto stopping = whenWaiting(show, [&] {
            seen = f.slideshowBrowser.navigations;
            QCOMPARE(stop->text(), QString("Stop"));
            pointerAt(window, 10);
            startHidden = !start->isVisible();
            stop->click();
        });
        f.app->mainWindow().button("slideshowButton")->click();
        // Stopped inside the wait: the show moves on once more and stops there.
        QTRY_COMPARE(stop->text(), QString("Close"));
        QCOMPARE(seen, paths({"a"}));
        QVERIFY(startHidden);
        QVERIFY(!show.waiting());
        QVERIFY(!show.running());
        QCOMPARE(f.slideshowBrowser.navigations, paths({"a", "b"}));
        QVERIFY(start->isVisible());

        // "Start" goes on after it; Escape inside its wait ends the show and closes the window.
        const auto escaping = whenWaiting(show, [&] {
            seen = f.slideshowBrowser.navigations;
            QTest::keyClick(window, Qt::Key_Escape);
        });
        start->click();
        QCOMPARE(seen, paths({"a", "b", "c"}));
        QVERIFY(!window->isVisible());
        QVERIFY(!show.running());
        QVERIFY(!show.waiting());
        QVERIFY(show.closed());
    }

    void badWaitStopsAtTheFirstPictureOnce() {
        GuiFixture f({}, threeEntries);
        f.app->core().generalSettings().timebetweenpictures = "soon";
        QString said;
        const auto answering = ambrel::test::acceptMessageBox(said);
        f.app->mainWindow().button("slideshowButton")->click();
        QTRY_COMPARE(said, QString("'soon' is not a valid integer value"));
        auto* stop = child<QPushButton>(&f.app->slideshowWindow(), "stopButton");
        QTRY_COMPARE(stop->text(), QString("Close"));
        // Back from the message box the window is active again: that is no new show.
        QTest::qWait(200);
        QCOMPARE(f.slideshowBrowser.navigations, paths({"a"}));
        QVERIFY(!f.app->slideshow().running());
    }
};

QTEST_MAIN(SlideshowTest)
#include "slideshow_test.moc"
