#include "core/app/apiuploaddialog.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/app/app.h"
#include "core/app/definitionsave.h"
#include "core/app/importuploader.h"
#include "core/servers/definitionsecrets.h"
#include "core/storage/textfile.h"

namespace ambrel::app {

namespace {

constexpr const char* kMessageCaption = "My Ambrel";

bool validRow(const servers::ApiPairs& rows, int row) {
    return row >= 0 && row < static_cast<int>(rows.size());
}

bool blank(const std::pair<std::string, std::string>& row) {
    return row.first.empty() && row.second.empty();
}

// The folder a test keeps its definition in, gone however the test ends.
class TestFolder {
public:
    explicit TestFolder(std::string path) : m_path(std::move(path)) {}
    ~TestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The row list of values, const or not.
template <typename Values>
auto& pairsOf(Values& values, ApiUploadDialog::Rows which) {
    switch (which) {
        case ApiUploadDialog::Rows::Parameters:
            return values.parameters;
        case ApiUploadDialog::Rows::Headers:
            return values.headers;
        case ApiUploadDialog::Rows::Arguments:
            break;
    }
    return values.arguments;
}

}  // namespace

ApiUploadDialog::ApiUploadDialog(Tmyambrel& app, TargetOpener opener, Kind kind)
    : m_app(app),
      m_opener(std::move(opener)),
      m_kind(kind),
      m_caption(kind == Kind::Add ? kAddCaption : kEditCaption) {}

platform::Window ApiUploadDialog::window() const {
    return m_kind == Kind::Add ? platform::Window::AddApiUpload : platform::Window::EditApiUpload;
}

void ApiUploadDialog::setName(std::string name) {
    m_name = std::move(name);
    if (m_kind == Kind::Edit) {
        m_caption = m_name == m_app.uploadSettings().current() ? kEditCaption : kAddCaption;
    }
}

servers::ApiPairs& ApiUploadDialog::rowList(Rows which) {
    return pairsOf(m_values, which);
}

const servers::ApiPairs& ApiUploadDialog::rows(Rows which) const {
    return pairsOf(m_values, which);
}

void ApiUploadDialog::addRow(Rows which) {
    rowList(which).emplace_back();
    changed();
}

void ApiUploadDialog::removeRow(Rows which, int row) {
    servers::ApiPairs& list = rowList(which);
    if (validRow(list, row)) {
        list.erase(list.begin() + row);
        changed();
    }
}

void ApiUploadDialog::setRowName(Rows which, int row, std::string name) {
    servers::ApiPairs& list = rowList(which);
    if (validRow(list, row)) {
        list[static_cast<std::size_t>(row)].first = std::move(name);
    }
}

void ApiUploadDialog::setRowValue(Rows which, int row, std::string value) {
    servers::ApiPairs& list = rowList(which);
    if (validRow(list, row)) {
        list[static_cast<std::size_t>(row)].second = std::move(value);
    }
}

void ApiUploadDialog::fill(const std::string& name, const servers::ServerDefinition& definition) {
    m_values = servers::readApiDefinition(definition);
    setName(name);
    changed();
}

void ApiUploadDialog::show() {
    m_app.services().ui.showWindow(window());
}

std::string ApiUploadDialog::requestRefusal() const {
    if (std::string refusal = servers::apiDefinitionRefusal(m_values); !refusal.empty()) {
        return refusal;
    }
    for (const servers::ApiPairs* list :
         {&m_values.parameters, &m_values.headers, &m_values.arguments}) {
        if (std::any_of(list->begin(), list->end(),
                        [](const auto& row) { return row.first.empty() && !row.second.empty(); })) {
            return kUnnamedRow;
        }
    }
    return {};
}

servers::ApiDefinition ApiUploadDialog::saved() const {
    servers::ApiDefinition d = m_values;
    d.name = m_name;
    for (servers::ApiPairs* list : {&d.parameters, &d.headers, &d.arguments}) {
        list->erase(std::remove_if(list->begin(), list->end(), blank), list->end());
    }
    return d;
}

bool ApiUploadDialog::ok() {
    const std::string& folder = m_app.programFolder();
    std::string refusal = definitionNameRefusal(m_name);
    if (refusal.empty() && m_kind == Kind::Add &&
        storage::fileExists(servers::definitionPath(folder, m_name))) {
        refusal = kNameTaken;
    }
    if (refusal.empty()) {
        refusal = requestRefusal();
    }
    if (!refusal.empty()) {
        m_app.services().ui.message(refusal, kMessageCaption, platform::MessageIcon::Information);
        return false;
    }
    servers::writeDefinition(folder, m_name, servers::apiDefinitionText(saved()),
                             m_app.secretKeeper());

    listSavedDefinition(m_app, m_name, m_listChanged);
    m_app.services().ui.hideWindow(window());
    return true;
}

void ApiUploadDialog::cancel() {
    m_app.services().ui.hideWindow(window());
}

void ApiUploadDialog::test() {
    platform::Ui& ui = m_app.services().ui;
    if (const std::string refusal = requestRefusal(); !refusal.empty()) {
        ui.message(refusal, kMessageCaption, platform::MessageIcon::Information);
        return;
    }
    const std::optional<std::string> picture =
        ui.chooseOpenFile("Choose a picture to send", kTestFilter);
    if (!picture) {
        return;
    }
    // The target reads its definition from a file, as every upload does: the values as they
    // stand go into a definition folder of the test's own, so nothing listed is touched.
    const std::string name = definitionNameRefusal(m_name).empty() ? m_name : "test";
    const TestFolder folder(m_app.programFolder() + "temp/apitest-" + std::to_string(::getpid()) +
                            "/");
    std::filesystem::create_directories(folder.path() + "upfiles");
    servers::writeDefinition(folder.path(), name, servers::apiDefinitionText(saved()));

    const std::unique_ptr<transfer::UploadTarget> target =
        m_opener(m_app.transfers(), folder.path(), name);
    transfer::UploadedFile sent;
    {
        const transfer::TargetRun run(*target);
        target->prepare();
        sent = target->upload(*picture, *picture);
    }
    std::string text = std::string(kTestLink) + "\n\n" + sent.link;
    if (!sent.thumbnail.empty()) {
        text += "\n\nThumbnail: " + sent.thumbnail;
    }
    if (!sent.deletion.empty()) {
        text += "\n\nDeletion: " + sent.deletion;
    }
    ui.message(text, kMessageCaption, platform::MessageIcon::Information);
}

void ApiUploadDialog::changed() {
    if (m_changed) {
        m_changed();
    }
}

}  // namespace ambrel::app
