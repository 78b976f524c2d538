#include "core/app/uploadsettingswindow.h"

#include "core/servers/definition.h"
#include "core/storage/names.h"
#include "core/storage/settings.h"
#include "core/storage/text.h"

namespace ambrel::app {

UploadSettingsWindow::UploadSettingsWindow(Tmyambrel& app, web::PageFetcher& pages)
    : m_app(app),
      m_ftpAdd(app, servers::FtpDialogKind::Add),
      m_ftpEdit(app, servers::FtpDialogKind::Edit),
      m_formAdd(app, pages, servers::FormDialogKind::Add),
      m_formEdit(app, pages, servers::FormDialogKind::Edit),
      m_sftp(app),
      m_s3(app) {
    const auto relay = [this] { listChanged(); };
    m_ftpAdd.setListListener(relay);
    m_ftpEdit.setListListener(relay);
    m_formAdd.setListListener(relay);
    m_formEdit.setListListener(relay);
    m_sftp.setListListener(relay);
    m_s3.setListListener(relay);
}

void UploadSettingsWindow::show() {
    m_app.services().ui.showWindow(platform::Window::UploadSettings);
}

void UploadSettingsWindow::select(int index) {
    m_app.uploadSettings().select(index);
}

void UploadSettingsWindow::edit() {
    const std::string name = m_app.uploadSettings().current();
    const servers::ServerDefinition definition =
        servers::loadDefinition(m_app.programFolder(), name);
    if (definition.text.find(servers::kSftpMarker) != std::string::npos) {
        m_sftp.fill(name, definition);
        return;
    }
    if (definition.text.find("<s3>") != std::string::npos) {
        m_s3.fill(name, definition);
        return;
    }
    if (!definition.isFtp()) {
        m_formEdit.fill(name, definition);
        m_formEdit.show();
        return;
    }
    m_ftpEdit.fill(name, definition);
    m_ftpEdit.show();
}

void UploadSettingsWindow::deleteSelected() {
    servers::UploadSettingsList& list = m_app.uploadSettings();
    if (list.selected() < 0) {
        return;
    }
    if (!m_app.services().ui.askYesNo("Confirmation to delete ?", "Confirm")) {
        return;
    }
    list.deleteSelected(m_app.programFolder());
    listChanged();
}

void UploadSettingsWindow::setDefault() {
    const std::string& folder = m_app.programFolder();
    if (!m_app.optionsFileExists()) {
        storage::savesettingfilesettingcontext(folder, m_app.fileSettings());
        storage::savegeneralsettingcontext(folder, m_app.generalSettings());
    }
    m_app.uploadSettings().savedefaultcontext(folder);
}

void UploadSettingsWindow::addFtpUpload() {
    m_ftpAdd.show();
}

void UploadSettingsWindow::addSftpServer() {
    m_sftp.startAdd();
}

void UploadSettingsWindow::addS3Bucket() {
    m_s3.startAdd();
}

void UploadSettingsWindow::addHtmlUpload() {
    // A copied text may hold several lines; the field takes one address.
    const std::vector<std::string> lines =
        storage::splitTypedLines(m_app.services().clipboard.text());
    if (!lines.empty() && storage::is_web_address(lines.front())) {
        m_formAdd.setAnalysisAddress(lines.front());
    }
    m_formAdd.show();
}

std::vector<platform::Window> UploadSettingsWindow::editorsToBringInFront() const {
    std::vector<platform::Window> visible;
    for (platform::Window w : {platform::Window::AddFtpServer, platform::Window::EditFtpServer,
                               platform::Window::GetFormData, platform::Window::EditFormData,
                               platform::Window::SftpServer, platform::Window::S3Bucket}) {
        if (m_app.services().ui.isWindowVisible(w)) {
            visible.push_back(w);
        }
    }
    return visible;
}

void UploadSettingsWindow::setListListener(std::function<void()> listener) {
    m_listChanged = std::move(listener);
}

void UploadSettingsWindow::listChanged() {
    if (m_listChanged) {
        m_listChanged();
    }
}

}  // namespace ambrel::app
