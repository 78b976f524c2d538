#include "core/app/uploadsettingswindow.h"

#include "core/app/importuploader.h"
#include "core/secrets/secretstore.h"
#include "core/servers/definition.h"
#include "core/servers/definitionsecrets.h"
#include "core/storage/names.h"
#include "core/storage/settings.h"
#include "core/storage/text.h"
#include "core/storage/textfile.h"

namespace ambrel::app {

UploadSettingsWindow::UploadSettingsWindow(Tmyambrel& app, web::PageFetcher& pages,
                                           TargetOpener targets)
    : m_app(app),
      m_ftpAdd(app, servers::FtpDialogKind::Add),
      m_ftpEdit(app, servers::FtpDialogKind::Edit),
      m_formAdd(app, pages, servers::FormDialogKind::Add),
      m_formEdit(app, pages, servers::FormDialogKind::Edit),
      m_apiAdd(app, targets, ApiUploadDialog::Kind::Add),
      m_apiEdit(app, targets, ApiUploadDialog::Kind::Edit),
      m_sftp(app),
      m_s3(app) {
    const auto relay = [this] { listChanged(); };
    m_ftpAdd.setListListener(relay);
    m_ftpEdit.setListListener(relay);
    m_formAdd.setListListener(relay);
    m_formEdit.setListListener(relay);
    m_apiAdd.setListListener(relay);
    m_apiEdit.setListListener(relay);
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
    // The password is shown as it will be used, so saving the dialog keeps it.
    const servers::ServerDefinition definition =
        servers::loadDefinition(m_app.programFolder(), name, m_app.secretKeeper());
    if (definition.isApi()) {
        m_apiEdit.fill(name, definition);
        m_apiEdit.show();
        return;
    }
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
    const std::string name = list.current();
    std::string text;
    try {
        text = servers::loadDefinition(m_app.programFolder(), name).text;
    } catch (const storage::IoError&) {
        // A file that cannot be read may still go; its secrets' fields are not known then.
    }
    list.deleteSelected(m_app.programFolder());
    try {
        m_app.secretKeeper().forget(name, text);
    } catch (const secrets::StoreError&) {
        // The definition is gone; a secret the keyring kept is never used again.
    }
    listChanged();
}

void UploadSettingsWindow::moveSecrets() {
    platform::Ui& ui = m_app.services().ui;
    std::string text;
    platform::MessageIcon icon = platform::MessageIcon::Information;
    try {
        const std::vector<std::string> moved =
            servers::moveSecretsToKeyring(m_app.programFolder(), m_app.secretKeeper());
        if (moved.empty()) {
            text = "No definition file holds a password or key: nothing to move.";
        } else {
            text = "The secrets of " + std::to_string(moved.size()) +
                   (moved.size() == 1 ? " definition" : " definitions") +
                   " moved to the keyring; their files keep the fields empty.";
        }
    } catch (const secrets::StoreError& e) {
        text = std::string(e.what()) + " The passwords and keys stay in the definition files in " +
               m_app.programFolder() + "upfiles/.";
        icon = platform::MessageIcon::Warning;
    }
    ui.message(text, kMoveSecretsCaption, icon);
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

void UploadSettingsWindow::addApiUpload() {
    m_apiAdd.show();
}

void UploadSettingsWindow::importUploader(const std::string& path) {
    platform::Ui& ui = m_app.services().ui;
    std::string file = path;
    if (file.empty()) {
        const std::optional<std::string> chosen =
            ui.chooseOpenFile("Import uploader", "Custom uploaders|*.sxcu");
        if (!chosen) {
            return;
        }
        file = *chosen;
    }
    servers::UploadSettingsList& list = m_app.uploadSettings();
    const std::vector<std::string> before = list.names();
    UploaderImport result;
    try {
        result =
            app::importUploader(m_app.programFolder(), file, {}, ui, list, &m_app.secretKeeper());
    } catch (...) {
        // Listed, though the stored default could not be kept.
        if (list.names() != before) {
            listChanged();
        }
        throw;
    }
    if (result.written) {
        listChanged();
    }
    ui.message(uploaderImportMessage(result), "Import uploader",
               platform::MessageIcon::Information);
}

std::vector<platform::Window> UploadSettingsWindow::editorsToBringInFront() const {
    std::vector<platform::Window> visible;
    for (platform::Window w : {platform::Window::AddFtpServer, platform::Window::EditFtpServer,
                               platform::Window::GetFormData, platform::Window::EditFormData,
                               platform::Window::AddApiUpload, platform::Window::EditApiUpload,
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
