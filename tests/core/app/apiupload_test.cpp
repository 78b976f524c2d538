// The API definition dialogs and the import of custom-uploader files, over a data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app/importuploader.h"
#include "core/app/uploadsettingswindow.h"
#include "core/servers/apiform.h"
#include "core/servers/definition.h"
#include "core/storage/settings.h"
#include "support/appfixture.h"

namespace ambrel::test {
namespace {

using platform::Window;
using Names = std::vector<std::string>;
using Rows = app::ApiUploadDialog::Rows;

const std::string kFtpText = "<url>http://pics.example</url>\r\n<ftp>\r\n<port>21</port>\r\n";

// A custom-uploader file as a self-hosted server publishes it, with keys of other programs.
const std::string kUploader = R"({
  "Version": "15.0.0",
  "Name": "pics.home.example",
  "DestinationType": "ImageUploader, FileUploader",
  "RequestMethod": "POST",
  "RequestURL": "https://pics.home.example/api/upload",
  "Headers": {"Authorization": "Bearer k&<1>"},
  "Body": "MultipartFormData",
  "Arguments": {"album": "holiday"},
  "FileFormName": "file",
  "URL": "{json:files[0].url}",
  "DeletionURL": "{json:files[0].delete}",
  "ErrorMessage": "{json:error}",
  "ThumbnailURL": "",
  "Icon": "x.png",
  "RegexList": []
})";

// A target that takes each upload as its definition file stands at that moment, so a test
// sees what the dialog handed over; "fail" in the link template makes the host refuse.
class DefinitionTarget final : public transfer::UploadTarget {
public:
    DefinitionTarget(std::string name, std::string path, std::vector<std::string>& log)
        : UploadTarget(transfer::TargetKind::Api, std::move(name), std::move(path)), m_log(log) {}
    void prepare() override { m_log.push_back("prepare"); }
    transfer::UploadedFile upload(const std::string& file, const std::string&) override {
        const servers::ApiDefinition d = servers::readApiDefinition(
            servers::ServerDefinition{storage::readBytes(definitionPath())});
        m_log.push_back("upload " + file + " to " + d.requestUrl + " as " + d.fileFormName);
        if (d.url == "fail") {
            throw transfer::TargetError("403 Forbidden: bad key");
        }
        return {"https://h/a.png", "https://h/t/a.png", "https://h/del/a", "a.png"};
    }
    std::string freeName(const std::string& source) override { return source; }
    void remove(const std::string&) override {}
    void finish() noexcept override { m_log.emplace_back("finish"); }

private:
    std::vector<std::string>& m_log;
};

class NoPages final : public web::PageFetcher {
public:
    web::FetchedPage get(const std::string&) override { throw web::FetchError("no pages", 0); }
    void setCredentials(const std::string&, const std::string&) override {}
    web::FetchedPage relayb(const std::string&) override { throw web::FetchError("no pages", 0); }
};

class ApiUploadTest : public AppFixture {
protected:
    app::UploadSettingsWindow& started() {
        core().startup({});
        core().createWindows();
        window = std::make_unique<app::UploadSettingsWindow>(
            core(), pages,
            [this](transfer::Transfers&, const std::string& programFolder,
                   const std::string& name) -> std::unique_ptr<transfer::UploadTarget> {
                openedIn = programFolder;
                return std::make_unique<DefinitionTarget>(
                    name, servers::definitionPath(programFolder, name), targetLog);
            });
        window->setListListener([this] { ++listChanges; });
        return *window;
    }
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const auto& m : ui.messages) {
            texts.push_back(m.text);
        }
        return texts;
    }
    Names upfiles() const {
        Names names;
        for (const auto& e : std::filesystem::directory_iterator(folder + "upfiles")) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    servers::ApiDefinition stored(const std::string& name) const {
        return servers::readApiDefinition(servers::loadDefinition(folder, name));
    }
    std::string sxcu(const std::string& fileName, const std::string& text) {
        const std::string path = root + fileName;
        storage::writeFileAtomically(path, text);
        return path;
    }

    NoPages pages;
    std::unique_ptr<app::UploadSettingsWindow> window;
    int listChanges = 0;
    std::vector<std::string> targetLog;
    std::string openedIn;
};

TEST_F(ApiUploadTest, SavingRefusesWhatCannotBeUsedAndWritesNothing) {
    write("upfiles/taken.txt", kFtpText);
    struct Case {
        const char* what;
        app::ApiUploadDialog::Kind kind;
        std::string name;
        std::string address;
        std::string method;
        std::string says;
    };
    using K = app::ApiUploadDialog::Kind;
    const Case cases[] = {
        {"no name", K::Add, "", "https://h/u", "POST", "Enter a name for the upload"},
        {"a dot", K::Edit, "h.example", "https://h/u", "POST", "No dots please"},
        {"a slash", K::Add, "../x", "https://h/u", "POST", "No dots please"},
        {"a slash alone", K::Add, "a/b", "https://h/u", "POST", "A name cannot hold \"/\""},
        {"name in use", K::Add, "taken", "https://h/u", "POST", "This name is already in use"},
        {"no address", K::Edit, "taken", "", "POST", "Enter the address the request goes to"},
        {"not http", K::Add, "new", "ftp://h/u", "POST",
         "The request address must begin with http:// or https://"},
        {"unknown method", K::Add, "new", "http://h/u", "SEND", "Unknown request method: \"SEND\""},
    };
    app::UploadSettingsWindow& w = started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app::ApiUploadDialog& dialog = c.kind == K::Add ? w.apiAdd() : w.apiEdit();
        ui.messages.clear();
        dialog.show();
        dialog.setName(c.name);
        dialog.values().requestUrl = c.address;
        dialog.values().requestMethod = c.method;
        EXPECT_FALSE(dialog.ok());
        ASSERT_EQ(ui.messages.size(), 1U);
        EXPECT_EQ(ui.messages[0].text.substr(0, c.says.size()), c.says);
        EXPECT_TRUE(ui.isWindowVisible(dialog.window()));
    }
    // A value under a header without a name would be sent as a broken header.
    app::ApiUploadDialog& add = w.apiAdd();
    add.setName("new");
    add.values() = {};
    add.values().requestUrl = "https://h/u";
    add.addRow(Rows::Headers);
    add.setRowValue(Rows::Headers, 0, "Bearer k");
    ui.messages.clear();
    EXPECT_FALSE(add.ok());
    EXPECT_EQ(messageTexts(), Names{app::ApiUploadDialog::kUnnamedRow});

    EXPECT_EQ(upfiles(), Names{"taken.txt"});
    EXPECT_EQ(read("upfiles/taken.txt"), kFtpText);
    EXPECT_EQ(listChanges, 0);
}

TEST_F(ApiUploadTest, SavedDefinitionOpensAgainInTheEditDialogAsItWasTyped) {
    write("upfiles/b.txt", kFtpText);
    write("upfiles/d.txt", kFtpText);
    write("options.ini", "<useupset>2</useupset>");
    app::UploadSettingsWindow& w = started();
    w.select(0);
    w.addApiUpload();
    EXPECT_TRUE(ui.isWindowVisible(Window::AddApiUpload));
    app::ApiUploadDialog& add = w.apiAdd();
    EXPECT_EQ(add.caption(), "Add API upload");
    add.setName("c");
    servers::ApiDefinition& v = add.values();
    v.requestMethod = "PUT";
    v.requestUrl = "https://h/api/upload?x=<1>&y";
    v.body = servers::ApiBody::FormURLEncoded;
    v.fileFormName = "image";
    v.url = "{json:data.link}";
    v.thumbnailUrl = "{json:data.thumb}";
    v.deletionUrl = "https://h/api/delete/{json:data.id}";
    v.deletionMethod = "DELETE";
    v.errorMessage = "{json:error.message}";
    add.addRow(Rows::Headers);
    add.setRowName(Rows::Headers, 0, "Authorization");
    add.setRowValue(Rows::Headers, 0, "Client-ID 123");
    add.addRow(Rows::Headers);  // left empty: not saved
    add.addRow(Rows::Arguments);
    add.setRowName(Rows::Arguments, 0, "album");
    add.addRow(Rows::Parameters);
    add.setRowName(Rows::Parameters, 0, "key");
    add.setRowValue(Rows::Parameters, 0, "a&b");
    add.addRow(Rows::Parameters);
    add.setRowName(Rows::Parameters, 1, "gone");
    add.removeRow(Rows::Parameters, 1);
    EXPECT_TRUE(add.ok());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(ui.isWindowVisible(Window::AddApiUpload));

    // Listed, with b still current and d still the default.
    EXPECT_TRUE(servers::loadDefinition(folder, "c").isApi());
    EXPECT_EQ(w.list().names(), (Names{"b", "c", "d"}));
    EXPECT_EQ(core().uploadSettings().current(), "b");
    EXPECT_EQ(storage::readOption(folder, "useupset"), "3");
    EXPECT_EQ(listChanges, 1);

    servers::ApiDefinition expected = v;
    expected.name = "c";
    expected.headers = {{"Authorization", "Client-ID 123"}};
    expected.arguments = {{"album", ""}};
    expected.parameters = {{"key", "a&b"}};
    EXPECT_EQ(stored("c"), expected);

    // "Edit" on it opens the API dialog with what was saved; an edit is written over it.
    w.select(1);
    w.edit();
    app::ApiUploadDialog& edit = w.apiEdit();
    EXPECT_TRUE(ui.isWindowVisible(Window::EditApiUpload));
    EXPECT_FALSE(ui.isWindowVisible(Window::GetFormData));
    EXPECT_EQ(edit.name(), "c");
    EXPECT_EQ(edit.caption(), "Edit API upload");
    EXPECT_EQ(edit.values(), expected);
    edit.values().url = "{json:data.url}";
    edit.setRowValue(Rows::Arguments, 0, "trip");
    EXPECT_TRUE(edit.ok());
    expected.url = "{json:data.url}";
    expected.arguments = {{"album", "trip"}};
    EXPECT_EQ(stored("c"), expected);
    EXPECT_EQ(w.list().names(), (Names{"b", "c", "d"}));

    // Renamed in the edit dialog, it saves another definition.
    edit.setName("e");
    EXPECT_EQ(edit.caption(), "Add API upload");
    EXPECT_TRUE(edit.ok());
    EXPECT_EQ(w.list().names(), (Names{"b", "c", "d", "e"}));
    EXPECT_EQ(stored("e").url, "{json:data.url}");
}

TEST_F(ApiUploadTest, TestSendsTheChosenPictureThroughTheDefinitionAsItStands) {
    app::UploadSettingsWindow& w = started();
    app::ApiUploadDialog& add = w.apiAdd();
    add.setName("host");
    add.values().requestUrl = "https://h/up";
    add.values().fileFormName = "unsaved field";
    const std::string picture = root + "a.png";
    storage::writeFileAtomically(picture, "png");

    // Cancelled at the file dialog: nothing sent.
    ui.openFileAnswers.emplace_back(std::nullopt);
    add.test();
    EXPECT_TRUE(targetLog.empty());
    ASSERT_EQ(ui.fileFilters.size(), 1U);
    EXPECT_NE(ui.fileFilters[0].find("*.png"), std::string::npos);

    ui.openFileAnswers.emplace_back(picture);
    add.test();
    EXPECT_EQ(
        targetLog,
        (Names{"prepare", "upload " + picture + " to https://h/up as unsaved field", "finish"}));
    EXPECT_EQ(messageTexts(), (Names{"The picture was sent. Its link is:\n\nhttps://h/a.png\n\n"
                                     "Thumbnail: https://h/t/a.png\n\nDeletion: https://h/del/a"}));
    // Its definition lived outside the listed ones and is gone.
    EXPECT_NE(openedIn, folder);
    EXPECT_FALSE(std::filesystem::exists(openedIn));
    EXPECT_EQ(upfiles(), Names{});
    EXPECT_TRUE(w.list().names().empty());

    // The host's refusal ends the test with the host's words; the run is still finished.
    targetLog.clear();
    add.values().url = "fail";
    ui.openFileAnswers.emplace_back(picture);
    EXPECT_THROW(
        {
            try {
                add.test();
            } catch (const transfer::TargetError& e) {
                EXPECT_STREQ(e.what(), "403 Forbidden: bad key");
                throw;
            }
        },
        transfer::TargetError);
    EXPECT_EQ(targetLog.back(), "finish");
    EXPECT_FALSE(std::filesystem::exists(openedIn));

    // An address the request could not go to is refused before any file is asked for.
    ui.messages.clear();
    add.values().requestUrl = "h/up";
    add.test();
    EXPECT_EQ(messageTexts(), Names{"The request address must begin with http:// or https://"});
    EXPECT_TRUE(ui.openFileAnswers.empty());
}

TEST_F(ApiUploadTest, ImportWritesTheDefinitionListsItAndNamesTheKeysLeftOut) {
    write("upfiles/b.txt", kFtpText);
    write("upfiles/q.txt", kFtpText);
    write("options.ini", "<useupset>2</useupset>");
    app::UploadSettingsWindow& w = started();
    w.select(0);
    const std::string file = sxcu("zipline.sxcu", kUploader);
    ui.openFileAnswers.emplace_back(file);
    w.importUploader();
    ASSERT_EQ(ui.fileFilters.size(), 1U);
    EXPECT_EQ(ui.fileFilters[0], "Custom uploaders|*.sxcu");

    // Named after the file's "Name", its dots made dashes.
    servers::ApiDefinition expected = servers::parseSxcu(kUploader).definition;
    expected.name = "pics-home-example";
    EXPECT_EQ(stored("pics-home-example"), expected);
    EXPECT_EQ(w.list().names(), (Names{"b", "pics-home-example", "q"}));
    EXPECT_EQ(core().uploadSettings().current(), "b");
    EXPECT_EQ(storage::readOption(folder, "useupset"), "3");
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(messageTexts(),
              Names{"The upload \"pics-home-example\" was added to the upload settings.\n\n"
                    "These keys of the file are not used and were left out: \"Icon\", "
                    "\"RegexList\"."});
}

TEST_F(ApiUploadTest, BrokenFileIsRefusedWholeWithNothingWritten) {
    struct Case {
        const char* what;
        std::string text;
        std::string name;  // asked for; "" for the file's own
        std::string says;
    };
    const Case cases[] = {
        {"not JSON", "Name=x\nRequestURL=https://h/u", "", "holds no JSON object"},
        {"a JSON array", R"([{"RequestURL": "https://h/u"}])", "", "holds no JSON object"},
        {"cut short", kUploader.substr(0, 120), "", "holds no JSON object"},
        {"no address", R"({"Name": "x", "URL": "{json:link}"})", "", "\"RequestURL\""},
        {"address of another kind", R"({"RequestURL": "ftp://h/u"})", "", "http:// or https://"},
        {"address left to be asked", R"({"RequestURL": "$prompt:Host$/upload"})", "",
         "$prompt:Host$/upload"},
        {"header of the wrong type", R"({"RequestURL": "https://h/u", "Headers": {"a": [1]}})", "",
         "\"a\" in \"Headers\""},
        {"unknown body", R"({"RequestURL": "https://h/u", "Body": "XML"})", "", "\"XML\""},
        {"a name asked for with a dot", R"({"RequestURL": "https://h/u"})", "my.host",
         "No dots please"},
    };
    app::UploadSettingsWindow& w = started();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            (void)app::importUploader(folder, sxcu("broken.sxcu", c.text), c.name, ui,
                                      core().uploadSettings());
            ADD_FAILURE() << "taken";
        } catch (const servers::ApiDefinitionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // Through the window, the refusal ends the command before any question or message.
    ui.openFileAnswers.emplace_back(sxcu("broken.sxcu", "{"));
    EXPECT_THROW(w.importUploader(), servers::ApiDefinitionError);
    EXPECT_EQ(upfiles(), Names{});
    EXPECT_TRUE(w.list().names().empty());
    EXPECT_EQ(ui.questions, Names{"Import uploader"});  // the file dialog's caption only
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(listChanges, 0);
}

TEST_F(ApiUploadTest, ReplacingADefinitionOfTheSameNameIsAsked) {
    write("upfiles/home.txt", kFtpText);
    app::UploadSettingsWindow& w = started();
    const std::string file = sxcu("any.sxcu", kUploader);
    servers::UploadSettingsList& list = core().uploadSettings();

    ui.yesNoAnswers = {false};
    const app::UploaderImport kept = app::importUploader(folder, file, "home", ui, list);
    EXPECT_FALSE(kept.written);
    EXPECT_EQ(ui.questions, Names{"An upload called \"home\" exists already. Replace it?"});
    EXPECT_EQ(read("upfiles/home.txt"), kFtpText);
    EXPECT_EQ(kept.unknownKeys, (Names{"Icon", "RegexList"}));

    ui.yesNoAnswers = {true};
    const app::UploaderImport replaced = app::importUploader(folder, file, "home", ui, list);
    EXPECT_TRUE(replaced.written);
    EXPECT_EQ(stored("home").requestUrl, "https://pics.home.example/api/upload");
    EXPECT_EQ(w.list().names(), Names{"home"});

    // A new name asks nothing.
    ui.questions.clear();
    EXPECT_TRUE(app::importUploader(folder, file, "other", ui, list).written);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(w.list().names(), (Names{"home", "other"}));
}

TEST(UploaderNames, AreUsableDefinitionNames) {
    const std::vector<std::array<std::string, 3>> cases = {
        // the file's "Name", the file's path, the definition's name
        {"i.example.com", "/x/a.sxcu", "i-example-com"},
        {"", "/x/My host.sxcu", "My host"},
        {"", "/x/y.z/Host.v2.SXCU", "Host-v2"},
        {"../../etc/passwd", "/x/a.sxcu", "etc-passwd"},
        {"a\\b\tc", "/x/a.sxcu", "a-b-c"},
        {" . ", "/x/a.sxcu", "uploader"},
    };
    for (const auto& [name, path, expected] : cases) {
        const std::string made = app::uploaderName(name, path);
        EXPECT_EQ(made, expected) << name << " " << path;
        EXPECT_EQ(app::definitionNameRefusal(made), "") << made;
    }
}

TEST(UploaderFiles, AreFoundOnTheCommandLine) {
    const std::vector<std::pair<Names, std::string>> cases = {
        {{"myambrel", "/d/a.sxcu"}, "/d/a.sxcu"},
        {{"myambrel", "--home", "/h", "b.SXCU", "c.sxcu"}, "b.SXCU"},
        {{"myambrel", "--home", "h.sxcu"}, ""},
        {{"myambrel", "https://h/a.png"}, ""},
        {{"myambrel", ".sxcu"}, ""},
        {{"/d/a.sxcu"}, ""},
    };
    for (const auto& [commandLine, expected] : cases) {
        EXPECT_EQ(app::uploaderFileArgument(commandLine), expected) << commandLine.back();
    }
}

}  // namespace
}  // namespace ambrel::test
