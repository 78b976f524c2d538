// The "Add API upload" dialog and its edit twin, and custom uploader files handed to the
// program, driven by object name.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "core/servers/apiform.h"
#include "core/servers/definition.h"
#include "core/storage/textfile.h"
#include "gui/mainwindow.h"
#include "guifixture.h"

using ambrel::platform::Window;
using ambrel::test::child;
using ambrel::test::GuiFixture;

namespace {

// Runs the click and returns the text of the message box it opened (closed unanswered), or
// "" when none came up.
QString messageFrom(const std::function<void()>& click) {
    QString told;
    const ambrel::test::Poll closing([&told] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            told = box->text();
            box->close();
        }
        return box != nullptr;
    });
    click();
    return told;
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

// Picks an entry of a closed combo box with the keyboard, as a person does.
void choose(QWidget* window, const char* box, const QString& entry) {
    auto* combo = child<QComboBox>(window, box);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    while (combo->currentText() != entry) {
        const int before = combo->currentIndex();
        QTest::keyClick(combo, Qt::Key_Down);
        if (combo->currentIndex() == before) {
            qFatal("no %s in %s", qPrintable(entry), box);
        }
    }
}

// Adds a row to a name/value table and types into it.
void addRow(QWidget* window, const char* table, const QString& name, const QString& value) {
    auto* t = child<QTableWidget>(window, table);
    click(window, (std::string(table) + "Add").c_str());
    const int row = t->rowCount() - 1;
    t->item(row, 0)->setText(name);
    t->item(row, 1)->setText(value);
}

ambrel::servers::ApiDefinition stored(const GuiFixture& f, const std::string& name) {
    return ambrel::servers::readApiDefinition(ambrel::servers::loadDefinition(f.folder, name));
}

}  // namespace

class ApiUploadTest final : public QObject {
    Q_OBJECT

private slots:
    void filledSavedOpenedAgainAndEdited() {
        GuiFixture f;
        QWidget* settings = f.app->ui().window(Window::UploadSettings);
        QWidget* add = f.app->ui().window(Window::AddApiUpload);
        QWidget* edit = f.app->ui().window(Window::EditApiUpload);

        click(settings, "addApiButton");
        QVERIFY(add->isVisible());
        QCOMPARE(add->windowTitle(), QStringLiteral("Add API upload"));
        const auto ok = [add] { return messageFrom([add] { click(add, "okButton"); }); };
        type(add, "nameField", "host");
        type(add, "urlField", "pics.example/upload");
        QCOMPARE(ok(), QStringLiteral("The request address must begin with http:// or https://"));
        QVERIFY(add->isVisible());

        type(add, "urlField", "https://pics.example/upload");
        choose(add, "methodBox", "PUT");
        choose(add, "bodyBox", "Binary");
        type(add, "fileFieldField", "image");
        addRow(add, "headersTable", "Authorization", "Client-ID 42");
        addRow(add, "argumentsTable", "album", "a&b");
        type(add, "linkField", "{json:data.link}");
        type(add, "deletionField", "https://pics.example/delete/{json:data.hash}");
        choose(add, "deletionMethodBox", "DELETE");
        type(add, "errorField", "{json:data.error}");
        QCOMPARE(ok(), QString());
        QVERIFY(!add->isVisible());

        ambrel::servers::ApiDefinition expected;
        expected.name = "host";
        expected.requestMethod = "PUT";
        expected.requestUrl = "https://pics.example/upload";
        expected.body = ambrel::servers::ApiBody::Binary;
        expected.fileFormName = "image";
        expected.headers = {{"Authorization", "Client-ID 42"}};
        expected.arguments = {{"album", "a&b"}};
        expected.url = "{json:data.link}";
        expected.deletionUrl = "https://pics.example/delete/{json:data.hash}";
        expected.deletionMethod = "DELETE";
        expected.errorMessage = "{json:data.error}";
        QVERIFY(stored(f, "host") == expected);
        auto* list = child<QComboBox>(settings, "definitionsList");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->itemText(0), QStringLiteral("host"));

        // Chosen and edited, it opens as saved in the edit dialog, every field shown.
        choose(settings, "definitionsList", "host");
        QCOMPARE(messageFrom([settings] { click(settings, "editButton"); }), QString());
        QVERIFY(edit->isVisible());
        QVERIFY(!f.app->ui().window(Window::EditFormData)->isVisible());
        QCOMPARE(edit->windowTitle(), QStringLiteral("Edit API upload"));
        QCOMPARE(child<QLineEdit>(edit, "nameField")->text(), QStringLiteral("host"));
        QCOMPARE(child<QLineEdit>(edit, "urlField")->text(),
                 QStringLiteral("https://pics.example/upload"));
        QCOMPARE(child<QComboBox>(edit, "methodBox")->currentText(), QStringLiteral("PUT"));
        QCOMPARE(child<QComboBox>(edit, "bodyBox")->currentText(), QStringLiteral("Binary"));
        QCOMPARE(child<QComboBox>(edit, "deletionMethodBox")->currentText(),
                 QStringLiteral("DELETE"));
        QCOMPARE(child<QLineEdit>(edit, "errorField")->text(), QStringLiteral("{json:data.error}"));
        auto* headers = child<QTableWidget>(edit, "headersTable");
        QCOMPARE(headers->rowCount(), 1);
        QCOMPARE(headers->item(0, 1)->text(), QStringLiteral("Client-ID 42"));

        // An edit goes over the same definition; the removed header goes with it.
        type(edit, "linkField", "{json:data.url}");
        headers->setCurrentCell(0, 0);
        click(edit, "headersTableRemove");
        QCOMPARE(headers->rowCount(), 0);
        QCOMPARE(messageFrom([edit] { click(edit, "okButton"); }), QString());
        QVERIFY(!edit->isVisible());
        expected.url = "{json:data.url}";
        expected.headers = {};
        QVERIFY(stored(f, "host") == expected);
        QCOMPARE(list->count(), 1);
    }

    void uploaderFileGivenAtStartIsImported() {
        char pattern[] = "/tmp/ambrel-sxcu-XXXXXX";
        const std::string dir = std::string(::mkdtemp(pattern)) + "/";
        const std::string file = dir + "My host.sxcu";
        ambrel::storage::writeFileAtomically(
            file,
            "{\"RequestURL\": \"https://h/up\", \"URL\": \"{json:url}\", \"Icon\": \"a.png\"}");
        QString told;
        const ambrel::test::Poll answer = ambrel::test::acceptMessageBox(told);
        GuiFixture f({file});
        QTRY_VERIFY(!told.isEmpty());
        QCOMPARE(told, QStringLiteral("The upload \"My host\" was added to the upload settings.\n\n"
                                      "These keys of the file are not used and were left out: "
                                      "\"Icon\"."));
        QCOMPARE(stored(f, "My host").url, std::string("{json:url}"));
        auto* list =
            child<QComboBox>(f.app->ui().window(Window::UploadSettings), "definitionsList");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->itemText(0), QStringLiteral("My host"));
        // Not a link: the list stays empty.
        QCOMPARE(f.app->core().pictures().size(), 0);
        std::filesystem::remove_all(dir);
    }
};

QTEST_MAIN(ApiUploadTest)
#include "apiupload_test.moc"
