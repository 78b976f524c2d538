// The "Sweep" window driven by object name: counts as they come, "Stop", the verdicts and
// "Remove these", against the loopback picture hosts.
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "core/storage/listfile.h"
#include "gui/mainwindow.h"
#include "gui/sweepwindow.h"
#include "guifixture.h"
#include "support/sweepserver.h"

using ambrel::test::child;
using ambrel::test::GuiFixture;

namespace {

void showList(GuiFixture& f, const std::vector<std::string>& paths) {
    std::vector<ambrel::storage::Entry> entries;
    for (const std::string& p : paths) {
        entries.push_back({"n", p});
    }
    ambrel::app::Tmyambrel& core = f.app->core();
    core.pictures().assign(entries);
    core.savepicmyfile(core.listFileOf(ambrel::app::Tmyambrel::kDefaultGroup));
}

QString text(QWidget* window, const char* label) {
    return child<QLabel>(window, label)->text();
}

}  // namespace

class SweepTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_server = std::make_unique<ambrel::test::SweepServer>(); }
    void cleanupTestCase() { m_server.reset(); }

    void sweepShowsVerdictsAndRemovesTheGoneOnes() {
        GuiFixture f;
        const std::string live = m_server->url(1, "/pic/a.png");
        showList(f, {live, m_server->url(1, "/status/404/b.png"), m_server->url(1, "/html/c.png"),
                     m_server->url(1, "/gone/1.png"), m_server->url(1, "/gone/2.png"),
                     m_server->url(1, "/gone/3.png")});
        QPushButton* sweep = f.app->mainWindow().button("sweepButton");
        QVERIFY(sweep->isEnabled());
        sweep->click();

        QWidget* window = &f.app->sweepWindow();
        QVERIFY(window->isVisible());
        QCOMPARE(window->parentWidget(), &f.app->mainWindow());
        QCOMPARE(text(window, "doneCount"), QString("6 / 6"));
        QCOMPARE(text(window, "liveCount"), QString("1"));
        QCOMPARE(text(window, "deadCount"), QString("1"));
        QCOMPARE(text(window, "disguisedCount"), QString("4"));
        QCOMPARE(text(window, "unreachableCount"), QString("0"));
        auto* results = child<QTreeWidget>(window, "sweepResults");
        QCOMPARE(results->topLevelItemCount(), 5);
        QStringList verdicts;
        for (int i = 0; i < results->topLevelItemCount(); ++i) {
            verdicts << results->topLevelItem(i)->text(1);
        }
        verdicts.sort();
        QCOMPARE(verdicts, QStringList({"dead", "not a picture", "placeholder", "placeholder",
                                        "placeholder"}));
        QVERIFY(!child<QPushButton>(window, "sweepStopButton")->isEnabled());

        auto* remove = child<QPushButton>(window, "removeTheseButton");
        QVERIFY(remove->isEnabled());
        remove->click();
        QCOMPARE(f.app->core().pictures().size(), 1);
        const auto saved = ambrel::storage::readListFile(f.folder + "listing/default.fifi");
        QCOMPARE(saved.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(saved[0].path), QString::fromStdString(live));
        QCOMPARE(results->topLevelItemCount(), 0);
        QVERIFY(!remove->isEnabled());
    }

    void stopOrCloseEndsASweepUnderWay_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("Stop") << "sweepStopButton";
        QTest::newRow("Close") << "sweepCloseButton";
    }
    void stopOrCloseEndsASweepUnderWay() {
        QFETCH(QString, button);
        GuiFixture f;
        std::vector<std::string> slow;
        for (int i = 0; i < 10; ++i) {
            slow.push_back(m_server->url(1, "/slow/" + std::to_string(i) + ".png"));
        }
        showList(f, slow);
        QWidget* window = &f.app->sweepWindow();
        bool clicked = false;
        const ambrel::test::Poll stopper([&] {
            if (!window->isVisible() ||
                !child<QPushButton>(window, "sweepStopButton")->isEnabled()) {
                return false;
            }
            clicked = true;
            child<QPushButton>(window, button.toUtf8().constData())->click();
            return true;
        });
        QElapsedTimer clock;
        clock.start();
        f.app->mainWindow().button("sweepButton")->click();
        QVERIFY(clicked);
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(text(window, "doneCount"), QString("0 / 10"));
        QVERIFY(!child<QPushButton>(window, "removeTheseButton")->isEnabled());
        QCOMPARE(f.app->core().pictures().size(), 10);
    }

private:
    std::unique_ptr<ambrel::test::SweepServer> m_server;
};

QTEST_MAIN(SweepTest)
#include "sweep_test.moc"
