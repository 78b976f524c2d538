// The two form definition dialogs, driven by object name: captions, the analysis, the rows,
// saving, editing and the "Test" button against the real upload handler.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <memory>

#include "core/app/formdatadialog.h"
#include "core/web/pagefetch.h"
#include "gui/mainwindow.h"
#include "guifixture.h"
#include "support/formserver.h"

using ambrel::platform::Window;
using ambrel::test::child;
using ambrel::test::GuiFixture;

namespace {

const std::string kPage = "http://site.example/up/index.html";
const std::string kForm =
    "<html><form action=\"/search\"><input name=\"q\"></form>"
    "<form action=\"send.php\" method=\"post\"><input name=\"a\" value=\"1\">"
    "<input type=\"file\" name=\"file\"><input name=\"b\" value=\"2\"></form></html>";

class MemoryPages final : public ambrel::web::PageFetcher {
public:
    ambrel::web::FetchedPage get(const std::string& address) override {
        if (address != kPage) {
            throw ambrel::web::FetchError("HTTP/1.1 404 Not Found", 404);
        }
        return {kForm, address};
    }
    void setCredentials(const std::string&, const std::string&) override {}
    ambrel::web::FetchedPage relayb(const std::string&) override { return {}; }
};

// Answers the message boxes a click opens: questions from the queue (Yes when it runs out),
// messages by closing them; gives the text of every box in order.
QStringList boxesFrom(const std::function<void()>& click, std::deque<bool> answers = {}) {
    QStringList texts;
    const ambrel::test::Poll answering([&texts, &answers] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts.append(box->text());
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                const bool answer = answers.empty() || answers.front();
                if (!answers.empty()) {
                    answers.pop_front();
                }
                (answer ? yes : box->button(QMessageBox::No))->click();
            } else {
                box->close();
            }
        }
        return false;  // every box the click opens, until it returns
    });
    click();
    return texts;
}

void click(QWidget* window, const char* button) {
    QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
}

void type(QWidget* window, const char* field, const QString& text) {
    auto* edit = child<QLineEdit>(window, field);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QString text(QWidget* window, const char* field) {
    return child<QLineEdit>(window, field)->text();
}

QStringList rows(QWidget* window) {
    auto* table = child<QTableWidget>(window, "fieldsTable");
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) {
        out << table->item(r, 0)->text() + "=" + table->item(r, 1)->text();
    }
    return out;
}

void clickRow(QWidget* window, int row) {
    auto* table = child<QTableWidget>(window, "fieldsTable");
    const QRect cell = table->visualItemRect(table->item(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

std::function<void(ambrel::gui::GuiOptions&, const std::string&)> withPages(MemoryPages& pages) {
    return [&pages](ambrel::gui::GuiOptions& o, const std::string&) { o.pages = &pages; };
}

}  // namespace

class FormDataTest final : public QObject {
    Q_OBJECT

private slots:
    void bothDialogsCarryTheirCaptionsExactly() {
        GuiFixture f;
        for (Window which : {Window::GetFormData, Window::EditFormData}) {
            QWidget* dialog = f.app->ui().window(which);
            const QList<std::pair<const char*, QString>> labels = {
                {"nameLabel", "Name"},
                {"burlLabel", "Link basis"},
                {"urlLabel", "POST url:"},
                {"pictureLabel", "Name where the value is the picture"},
                {"beginpostLabel", "Beginning"},
                {"endpostLabel", "End"},
            };
            for (const auto& [name, caption] : labels) {
                QCOMPARE(child<QLabel>(dialog, name)->text(), caption);
            }
            const QList<std::pair<const char*, QString>> groups = {
                {"analysisGroup", "Try automatic analysis"},
                {"cuturlGroup", "Remove from the string"},
                {"parseGroup",
                 "Parse strings (what will be cut in the result page of the post request)"},
            };
            for (const auto& [name, caption] : groups) {
                QCOMPARE(child<QGroupBox>(dialog, name)->title(), caption);
            }
            const QList<std::pair<const char*, QString>> buttons = {
                {"analyzeButton", "Analyze"},  {"addRowButton", "Add"},
                {"removeRowButton", "Remove"}, {"okButton", "Ok"},
                {"cancelButton", "Cancel"},    {"testButton", "Test"},
            };
            for (const auto& [name, caption] : buttons) {
                QCOMPARE(child<QPushButton>(dialog, name)->text(), caption);
            }
            auto* table = child<QTableWidget>(dialog, "fieldsTable");
            QCOMPARE(table->columnCount(), 2);
            QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
            QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Value"));
        }
        QCOMPARE(f.app->ui().window(Window::GetFormData)->windowTitle(),
                 QStringLiteral("Get datas from a form to add pictures (advanced users)"));
        QCOMPARE(f.app->ui().window(Window::EditFormData)->windowTitle(),
                 QStringLiteral("Edit datas from a form to add pictures (advanced users)"));
    }

    void addAnalyseChooseThePictureAndSave() {
        MemoryPages pages;
        GuiFixture f(
            {},
            [](const std::string& folder) {
                ambrel::storage::writeFileAtomically(folder + "upfiles/taken.txt", " ");
            },
            withPages(pages));
        QApplication::clipboard()->setText(QString::fromStdString(kPage));
        QTest::mouseClick(f.app->mainWindow().button("uploadSettingsButton"), Qt::LeftButton);
        QWidget* settings = f.app->ui().window(Window::UploadSettings);
        click(settings, "addHtmlButton");
        QWidget* add = f.app->ui().window(Window::GetFormData);
        QVERIFY(add->isVisible());
        QCOMPARE(text(add, "analyzeurlField"), QString::fromStdString(kPage));

        // The first form is shown and refused, the second shown and taken.
        const QStringList told = boxesFrom([add] { click(add, "analyzeButton"); }, {false, true});
        QCOMPARE(told, (QStringList{"<form action=\"/search\"><input name=\"q\"></form>",
                                    "Use this form ?",
                                    "<form action=\"send.php\" method=\"post\"><input name=\"a\" "
                                    "value=\"1\"><input type=\"file\" name=\"file\"><input "
                                    "name=\"b\" value=\"2\"></form>",
                                    "Use this form ?"}));
        QCOMPARE(text(add, "urlField"), QStringLiteral("http://site.example/up/send.php"));
        QCOMPARE(rows(add), (QStringList{"a=1", "file=", "b=2"}));

        // A click on the row without a value makes it the picture field.
        clickRow(add, 0);
        QCOMPARE(text(add, "pictureField"), QString());
        clickRow(add, 1);
        QCOMPARE(text(add, "pictureField"), QStringLiteral("file"));

        const auto ok = [add] { return boxesFrom([add] { click(add, "okButton"); }); };
        type(add, "nameField", "a.b");
        QCOMPARE(ok(), QStringList{"No dots please"});
        type(add, "nameField", "taken");
        QCOMPARE(ok(), QStringList{"This name is already in use"});
        type(add, "nameField", "");
        type(add, "urlField", "");
        QCOMPARE(ok(), QStringList{"Enter a POST url"});
        type(add, "urlField", "http://site.example/up/send.php");
        QCOMPARE(ok(), QStringList{"Enter a name for the output"});
        type(add, "nameField", "site");
        type(add, "beginpostField", "src=\"");
        type(add, "endpostField", "\"");
        QCOMPARE(ok(), QStringList{});
        QVERIFY(!add->isVisible());
        QCOMPARE(f.read("upfiles/site.txt"),
                 "<analyzeurl>" + kPage +
                     "</analyzeurl>\r\n<url>http://site.example/up/send.php</url>\r\n"
                     "<burl></burl>\r\n<cuturl></cuturl>\r\n<html>\r\n<topost>\r\n<a>1</a>\r\n"
                     "<@i@>file</@i@>\r\n<b>2</b>\r\n</topost>\r\n<parse>\r\n"
                     "<beginpost>src=\"</beginpost>\r\n<endpost>\"</endpost>\r\n</parse>\r\n");
        auto* list = child<QComboBox>(settings, "definitionsList");
        QVERIFY(list->findText("site") >= 0);
    }

    void rowsAreAddedRemovedAndKeptUnique() {
        GuiFixture f;
        f.app->uploadSettings().addHtmlUpload();
        QWidget* add = f.app->ui().window(Window::GetFormData);
        auto* table = child<QTableWidget>(add, "fieldsTable");
        click(add, "addRowButton");
        click(add, "addRowButton");
        QCOMPARE(table->rowCount(), 2);
        table->item(0, 0)->setText("file");
        table->item(1, 0)->setText("a");
        table->item(1, 1)->setText("1");
        const auto& core = f.app->uploadSettings().formAdd();
        QCOMPARE(core.rows().at(1).value, std::string("1"));

        // A name another row holds is refused and the cell shows the row's name again.
        const QStringList told = boxesFrom([table] { table->item(1, 0)->setText("file"); });
        QCOMPARE(told, QStringList{QString::fromUtf8(ambrel::app::FormDataDialog::kNameTaken)});
        QTRY_COMPARE(table->item(1, 0)->text(), QStringLiteral("a"));
        QCOMPARE(core.rows().at(1).name, std::string("a"));

        // "Remove" on the picture row first only stops it being the picture.
        clickRow(add, 0);
        QCOMPARE(text(add, "pictureField"), QStringLiteral("file"));
        QVERIFY(table->item(0, 0)->font().bold());
        click(add, "removeRowButton");
        QCOMPARE(text(add, "pictureField"), QString());
        QCOMPARE(rows(add), (QStringList{"file=", "a=1"}));
        QVERIFY(!table->item(0, 0)->font().bold());
        click(add, "removeRowButton");
        QCOMPARE(rows(add), (QStringList{"a=1"}));
    }

    void editShowsTheDefinitionAndSavesItUnchanged() {
        const std::string stored =
            "<analyzeurl>http://h/p.html</analyzeurl>\r\n<url>http://h/up.php</url>\r\n"
            "<burl>http://h/i/</burl>\r\n<cuturl>.th</cuturl>\r\n<html>\r\n<topost>\r\n"
            "<mode>web</mode>\r\n<@i@>pic</@i@>\r\n<go>upload</go>\r\n</topost>\r\n"
            "<parse>\r\n<beginpost>src=\"</beginpost>\r\n<endpost>\"</endpost>\r\n</parse>\r\n";
        GuiFixture f({}, [&stored](const std::string& folder) {
            ambrel::storage::writeFileAtomically(folder + "upfiles/site.txt", stored);
        });
        QTest::mouseClick(f.app->mainWindow().button("uploadSettingsButton"), Qt::LeftButton);
        QWidget* settings = f.app->ui().window(Window::UploadSettings);
        click(settings, "editButton");
        QWidget* edit = f.app->ui().window(Window::EditFormData);
        QVERIFY(edit->isVisible());
        for (const auto& [name, value] :
             QList<std::pair<const char*, QString>>{{"nameField", "site"},
                                                    {"analyzeurlField", "http://h/p.html"},
                                                    {"urlField", "http://h/up.php"},
                                                    {"burlField", "http://h/i/"},
                                                    {"cuturlField", ".th"},
                                                    {"pictureField", "pic"},
                                                    {"beginpostField", "src=\""},
                                                    {"endpostField", "\""}}) {
            QCOMPARE(text(edit, name), value);
        }
        QCOMPARE(rows(edit), (QStringList{"mode=web", "pic=", "go=upload"}));
        QCOMPARE(edit->windowTitle(),
                 QStringLiteral("Edit datas from a form to add pictures (advanced users)"));
        QTest::keyClicks(child<QLineEdit>(edit, "nameField"), "2");
        QCOMPARE(edit->windowTitle(),
                 QStringLiteral("Add datas from a form to add pictures (advanced users)"));
        QTest::keyClick(child<QLineEdit>(edit, "nameField"), Qt::Key_Backspace);
        QCOMPARE(edit->windowTitle(),
                 QStringLiteral("Edit datas from a form to add pictures (advanced users)"));
        ambrel::storage::writeFileAtomically(f.folder + "upfiles/site.txt", "changed");
        QCOMPARE(boxesFrom([edit] { click(edit, "okButton"); }), QStringList{});
        QVERIFY(!edit->isVisible());
        QCOMPARE(f.read("upfiles/site.txt"), stored);
    }

    void testButtonShowsTheLinkOrTheAnswersStart() {
        ambrel::test::FormServer server;
        GuiFixture f;
        f.app->uploadSettings().addHtmlUpload();
        QWidget* add = f.app->ui().window(Window::GetFormData);
        type(add, "urlField", QString::fromStdString(server.url("/upload.php")));
        click(add, "addRowButton");
        auto* table = child<QTableWidget>(add, "fieldsTable");
        table->item(0, 0)->setText("pic");
        clickRow(add, 0);
        type(add, "cuturlField", ".th");
        const QString link = QString::fromStdString(server.url("/stored/myambrel-form-test.jpg"));

        type(add, "beginpostField", "src=\"");
        type(add, "endpostField", "\"");
        QStringList told = boxesFrom([add] { click(add, "testButton"); });
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0],
                 QString::fromUtf8(ambrel::app::FormDataDialog::kTestLink) + "\n\n" + link);

        type(add, "beginpostField", "<a href=\"");
        told = boxesFrom([add] { click(add, "testButton"); });
        QCOMPARE(told.size(), 1);
        QVERIFY(told[0].startsWith(QString::fromUtf8(ambrel::app::FormDataDialog::kBeginNotFound)));
        QVERIFY(told[0].contains("<p>Your picture:</p>"));
        QCOMPARE(f.app->core().pictures().size(), 0);
    }
};

QTEST_MAIN(FormDataTest)
#include "formdata_test.moc"
