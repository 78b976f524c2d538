// The "History" window over a history the test wrote: opened from the main window and the
// tray, searched as one types, and its buttons copy, open and forget what is selected.
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "core/history/history.h"
#include "core/web/browseurl.h"
#include "gui/historywindow.h"
#include "gui/mainwindow.h"
#include "gui/tray.h"
#include "guifixture.h"

using ambrel::test::answerModal;
using ambrel::test::child;
using ambrel::test::GuiFixture;

namespace {

// The windows over a data folder with three uploads, and an external browser that appends
// each address it is given as a line of the file "opened" in the fixture's root.
struct HistoryFixture {
    GuiFixture f{
        {},
        [](const std::string& folder) {
            ambrel::history::History h(folder);
            const auto upload = [&](const char* file, const char* target, const char* link,
                                    const char* time) {
                h.record(
                    {0, file, std::string(64, 'a'), 10, target, "api", "", link, "", "", time});
            };
            upload("/home/me/Beach Day.jpg", "imgs", "https://i.example.net/b.jpg",
                   "2026-12-01T09:00:00Z");
            upload("/home/me/cat.png", "home ftp", "http://ftp.example.org/cat.png",
                   "2026-12-02T10:00:00Z");
            upload("/home/me/Dog.gif", "imgs", "https://i.example.net/d.gif",
                   "2026-12-03T11:00:00Z");
        },
        [](ambrel::gui::GuiOptions&, const std::string& root) {
            const std::string script = root + "browser";
            ambrel::storage::writeFileAtomically(
                script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + root + "opened\"\n");
            ::chmod(script.c_str(), 0700);
            ambrel::platform::RegistryStore store(root + "registry.reg");
            store.createKey(ambrel::web::kHtmlOpenCommandKey);
            store.setString(ambrel::web::kHtmlOpenCommandKey, "", "\"" + script + "\" \"%1\"");
        }};

    ambrel::gui::HistoryWindow& window() { return f.app->historyWindow(); }
    QTableView* table() { return window().table(); }
    QStringList column(int c) {
        QStringList texts;
        for (int r = 0; r < table()->model()->rowCount(); ++r) {
            texts << table()->model()->index(r, c).data().toString();
        }
        return texts;
    }
    void select(std::initializer_list<int> rows) {
        table()->clearSelection();
        for (const int r : rows) {
            table()->selectionModel()->select(
                table()->model()->index(r, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    QString opened() const {
        const std::string file = f.root + "opened";
        return ambrel::storage::fileExists(file)
                   ? QString::fromStdString(ambrel::storage::readBytes(file))
                   : QString();
    }
};

}  // namespace

class HistoryWindowTest final : public QObject {
    Q_OBJECT

private slots:
    void opensFromTheMainWindowWithTheUploadsNewestFirst() {
        HistoryFixture h;
        ambrel::gui::MainWindow& main = h.f.app->mainWindow();
        main.show();
        QVERIFY(!h.window().isVisible());
        QTest::mouseClick(main.button("historyButton"), Qt::LeftButton);
        QVERIFY(h.window().isVisible());
        QCOMPARE(h.window().windowTitle(), QStringLiteral("History"));
        QCOMPARE(h.window().parentWidget(), static_cast<QWidget*>(&main));

        QStringList headers;
        for (int c = 0; c < h.table()->model()->columnCount(); ++c) {
            headers << h.table()->model()->headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(headers, (QStringList{"Time", "Target", "Kind", "Link", "Source"}));
        QCOMPARE(h.column(3),
                 (QStringList{"https://i.example.net/d.gif", "http://ftp.example.org/cat.png",
                              "https://i.example.net/b.jpg"}));
        QCOMPARE(child<QLabel>(&h.window(), "countLabel")->text(), QStringLiteral("3 uploads"));
        // Nothing selected: nothing to copy, open or forget.
        for (const char* name : {"copyButton", "copyAsButton", "openButton", "forgetButton"}) {
            QVERIFY2(!child<QPushButton>(&h.window(), name)->isEnabled(), name);
        }

        // An upload made while the window is open shows when it is brought up again.
        ambrel::history::History(h.f.folder)
            .record({0, "/home/me/new.png", std::string(64, 'b'), 1, "imgs", "api", "",
                     "https://i.example.net/n.png", "", "", ""});
        QTest::mouseClick(main.button("historyButton"), Qt::LeftButton);
        QCOMPARE(h.table()->model()->rowCount(), 4);
    }

    void theTrayMenuOpensItToo() {
        HistoryFixture h;
        QVERIFY(h.f.app->tray() != nullptr);
        QStringList captions;
        for (QAction* a : h.f.app->tray()->menu()->actions()) {
            captions << a->text();
        }
        QCOMPARE(captions, (QStringList{"Show", "History", "Close"}));
        h.f.app->tray()->menu()->findChild<QAction*>("historyAction")->trigger();
        QVERIFY(h.window().isVisible());
        QCOMPARE(h.table()->model()->rowCount(), 3);
    }

    void theSearchAndTheTargetFilterAsOneTypes() {
        HistoryFixture h;
        h.window().present();
        auto* search = child<QLineEdit>(&h.window(), "searchField");
        auto* targets = child<QComboBox>(&h.window(), "targetCombo");
        QStringList choices;
        for (int i = 0; i < targets->count(); ++i) {
            choices << targets->itemText(i);
        }
        QCOMPARE(choices, (QStringList{"All targets", "home ftp", "imgs"}));

        QTest::keyClicks(search, "C");
        QCOMPARE(h.column(4), (QStringList{"/home/me/cat.png", "/home/me/Beach Day.jpg"}));
        QTest::keyClicks(search, "a");
        QCOMPARE(h.column(4), (QStringList{"/home/me/cat.png"}));
        search->clear();
        targets->setCurrentIndex(targets->findText("imgs"));
        QCOMPARE(h.column(4), (QStringList{"/home/me/Dog.gif", "/home/me/Beach Day.jpg"}));
        QCOMPARE(child<QLabel>(&h.window(), "countLabel")->text(), QStringLiteral("2 uploads"));
        QTest::keyClicks(search, "zebra");
        QCOMPARE(h.table()->model()->rowCount(), 0);
        QCOMPARE(child<QLabel>(&h.window(), "countLabel")->text(), QStringLiteral("0 uploads"));
    }

    void copyCopyAsAndOpenUseTheSelectedLinks() {
        HistoryFixture h;
        h.window().present();
        h.select({0, 2});
        QTest::mouseClick(child<QPushButton>(&h.window(), "copyButton"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("https://i.example.net/d.gif\nhttps://i.example.net/b.jpg"));

        QMenu* forms = h.window().copyAsMenu();
        QMetaObject::invokeMethod(forms, "aboutToShow");
        QStringList captions;
        for (QAction* a : forms->actions()) {
            captions << a->text();
        }
        QCOMPARE(captions, (QStringList{"URL", "HTML", "BBCode", "Markdown"}));
        forms->findChild<QAction*>("copyAsMarkdown")->trigger();
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("![Dog](https://i.example.net/d.gif)\n"
                                "![Beach Day](https://i.example.net/b.jpg)"));
        QCOMPARE(QApplication::clipboard()->mimeData()->html(),
                 QStringLiteral("<img src=\"https://i.example.net/d.gif\"><br>"
                                "<img src=\"https://i.example.net/b.jpg\">"));

        QTest::mouseClick(child<QPushButton>(&h.window(), "openButton"), Qt::LeftButton);
        QTRY_COMPARE(h.opened(), QStringLiteral("https://i.example.net/d.gif\n"));
        // A double click opens the row clicked.
        const QRect row = h.table()->visualRect(h.table()->model()->index(1, 3));
        QTest::mouseClick(h.table()->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(h.table()->viewport(), Qt::LeftButton, {}, row.center());
        QTRY_COMPARE(h.opened(), QStringLiteral("https://i.example.net/d.gif\n"
                                                "http://ftp.example.org/cat.png\n"));
        QTest::mouseClick(child<QPushButton>(&h.window(), "helpButton"), Qt::LeftButton);
        QTRY_COMPARE(h.opened().split('\n', Qt::SkipEmptyParts).size(), 3);
        QVERIFY(h.opened().contains(
            QString::fromStdString(ambrel::web::helpPage(ambrel::app::HistoryWindow::kHelpPage))));
    }

    void forgetAsksThenRemovesTheSelectedUploads() {
        HistoryFixture h;
        h.window().present();
        h.select({1});
        QString asked;
        {
            const auto no = answerModal([&asked](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                asked = box != nullptr ? box->text() : QString();
                modal->close();
            });
            QTest::mouseClick(child<QPushButton>(&h.window(), "forgetButton"), Qt::LeftButton);
        }
        QVERIFY2(asked.startsWith("Forget this upload?"), qPrintable(asked));
        QCOMPARE(h.table()->model()->rowCount(), 3);

        h.select({1});
        {
            const auto yes = answerModal([](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (box != nullptr) {
                    box->button(QMessageBox::Yes)->click();
                }
            });
            QTest::mouseClick(child<QPushButton>(&h.window(), "forgetButton"), Qt::LeftButton);
        }
        QCOMPARE(h.column(3),
                 (QStringList{"https://i.example.net/d.gif", "https://i.example.net/b.jpg"}));
        QCOMPARE(ambrel::history::History(h.f.folder).list().size(), std::size_t{2});
        QCOMPARE(child<QComboBox>(&h.window(), "targetCombo")->count(), 2);

        QTest::mouseClick(child<QPushButton>(&h.window(), "closeButton"), Qt::LeftButton);
        QVERIFY(!h.window().isVisible());
    }

    void aDataFolderThatNeverUploadedShowsAnEmptyListAndKeepsNoHistory() {
        GuiFixture f;
        f.app->historyWindow().present();
        QCOMPARE(f.app->historyWindow().table()->model()->rowCount(), 0);
        QVERIFY(!ambrel::storage::fileExists(f.folder + "history.sqlite"));
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "history_test.moc"
