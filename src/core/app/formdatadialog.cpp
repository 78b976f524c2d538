#include "core/app/formdatadialog.h"

#include <algorithm>
#include <cstdio>

#include "core/app/definitionsave.h"
#include "core/app/formanalysis.h"
#include "core/imaging/jpegcodec.h"
#include "core/storage/tagfile.h"
#include "core/transfer/textrules.h"
#include "core/transfer/upload.h"

namespace ambrel::app {

namespace {

constexpr const char* kMessageCaption = "My Ambrel";
constexpr const char* kTestPicture = "temp/myambrel-form-test.jpg";

// The picture the test posts: small, plain, and a real JPEG so that sites which look at it
// take it.
void writeTestPicture(const std::string& path) {
    imaging::Picture picture(32, 32);
    picture.fill(0xC0, 0x80, 0x40);
    imaging::writeJpegFile(path, picture);
}

// Removes the test picture however the test ends.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(std::string path) : m_path(std::move(path)) {}
    ~RemovedAtEnd() { std::remove(m_path.c_str()); }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

private:
    std::string m_path;
};

}  // namespace

FormDataDialog::FormDataDialog(Tmyambrel& app, web::PageFetcher& pages,
                               servers::FormDialogKind kind)
    : m_app(app),
      m_pages(pages),
      m_kind(kind),
      m_caption(kind == servers::FormDialogKind::Add ? kAddCaption : kEditCaption) {}

platform::Window FormDataDialog::window() const {
    return m_kind == servers::FormDialogKind::Add ? platform::Window::GetFormData
                                                  : platform::Window::EditFormData;
}

void FormDataDialog::setName(std::string name) {
    m_name = std::move(name);
    if (m_kind == servers::FormDialogKind::Edit) {
        m_caption = m_name == m_app.uploadSettings().current() ? kEditCaption : kEditAsNewCaption;
    }
}

void FormDataDialog::setAnalysisAddress(std::string address) {
    m_values.analyzeurl = std::move(address);
    changed();
}

bool FormDataDialog::validRow(int row) const {
    return row >= 0 && row < static_cast<int>(m_values.rows.size());
}

bool FormDataDialog::setRowName(int row, std::string name) {
    if (!validRow(row)) {
        return false;
    }
    auto& rows = m_values.rows;
    const bool taken = !name.empty() && std::any_of(rows.begin(), rows.end(), [&](const auto& r) {
        return &r != &rows[static_cast<std::size_t>(row)] && r.name == name;
    });
    if (taken) {
        m_app.services().ui.message(kNameTaken, kMessageCaption,
                                    platform::MessageIcon::Information);
        changed();
        return false;
    }
    rows[static_cast<std::size_t>(row)].name = std::move(name);
    return true;
}

void FormDataDialog::setRowValue(int row, std::string value) {
    if (validRow(row)) {
        m_values.rows[static_cast<std::size_t>(row)].value = std::move(value);
    }
}

void FormDataDialog::addRow() {
    m_values.rows.emplace_back();
    changed();
}

bool FormDataDialog::isPictureRow(int row) const {
    return validRow(row) && !m_values.pictureField.empty() &&
           m_values.rows[static_cast<std::size_t>(row)].name == m_values.pictureField;
}

void FormDataDialog::removeRow(int row) {
    if (!validRow(row)) {
        return;
    }
    if (isPictureRow(row)) {
        m_values.pictureField.clear();
    } else {
        m_values.rows.erase(m_values.rows.begin() + row);
    }
    changed();
}

void FormDataDialog::clickRow(int row) {
    if (validRow(row) && m_values.rows[static_cast<std::size_t>(row)].value.empty()) {
        m_values.pictureField = m_values.rows[static_cast<std::size_t>(row)].name;
        changed();
    }
}

void FormDataDialog::fill(const std::string& name, const servers::ServerDefinition& definition) {
    m_values = servers::readHtmlDefinition(definition);
    setName(name);
    changed();
}

void FormDataDialog::show() {
    m_app.services().ui.showWindow(window());
}

void FormDataDialog::analyze() {
    m_values.rows.clear();
    changed();
    GetpostinfoInHTMLDoc(m_app, m_pages, m_values.analyzeurl);
    const std::vector<std::string>& lines = m_app.linkList();
    if (lines.size() < 2) {
        return;
    }
    m_values.url = lines.front();
    for (auto line = lines.begin() + 1; line != lines.end(); ++line) {
        const std::size_t eq = line->find('=');
        servers::FormRow row{line->substr(0, eq),
                             eq == std::string::npos ? std::string() : line->substr(eq + 1)};
        const bool listed = std::any_of(m_values.rows.begin(), m_values.rows.end(),
                                        [&](const auto& r) { return r.name == row.name; });
        if (!listed) {
            m_values.rows.push_back(std::move(row));
        }
    }
    changed();
}

bool FormDataDialog::ok() {
    const std::string& folder = m_app.programFolder();
    const std::string refusal = servers::htmlSaveRefusal(folder, m_name, m_values, m_kind);
    if (!refusal.empty()) {
        m_app.services().ui.message(refusal, kMessageCaption, platform::MessageIcon::Information);
        return false;
    }
    servers::writeDefinition(folder, m_name, servers::htmlDefinitionText(m_values));

    listSavedDefinition(m_app, m_name, m_listChanged);
    m_app.services().ui.hideWindow(window());
    return true;
}

void FormDataDialog::cancel() {
    m_app.services().ui.hideWindow(window());
}

void FormDataDialog::test() {
    platform::Ui& ui = m_app.services().ui;
    if (m_values.url.empty()) {
        ui.message("Enter a POST url", kMessageCaption, platform::MessageIcon::Information);
        return;
    }
    // The fields as the upload will read them from the saved file.
    const std::string fields =
        storage::getfromstrxml(servers::htmlDefinitionText(m_values), "topost");
    const std::string picture = m_app.programFolder() + kTestPicture;
    std::string page;
    {
        const RemovedAtEnd removed(picture);
        writeTestPicture(picture);
        page = transfer::upfile(m_app.transfers(), picture, fields, m_values.url);
    }
    if (!m_values.beginpost.empty() && page.find(m_values.beginpost) == std::string::npos) {
        ui.message(std::string(kBeginNotFound) + "\n\n" + page.substr(0, kShownPageStart),
                   kMessageCaption, platform::MessageIcon::Warning);
        return;
    }
    const std::string link = transfer::removeAll(
        transfer::parsepostresult(page, m_values.beginpost, m_values.burl, m_values.endpost),
        m_values.cuturl);
    ui.message(std::string(kTestLink) + "\n\n" + link, kMessageCaption,
               platform::MessageIcon::Information);
}

void FormDataDialog::changed() {
    if (m_changed) {
        m_changed();
    }
}

}  // namespace ambrel::app
