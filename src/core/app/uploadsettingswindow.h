#pragma once

#include <functional>
#include <vector>

#include "core/app/apiuploaddialog.h"
#include "core/app/app.h"
#include "core/app/formdatadialog.h"
#include "core/app/ftpserverdialog.h"
#include "core/app/s3bucketdialog.h"
#include "core/app/sftpserverdialog.h"
#include "core/platform/ui.h"
#include "core/web/pagefetch.h"

namespace ambrel::app {

// The commands of the "Upload settings" window (TForm6) over the application's upload
// settings list, and the four definition dialogs it opens. Errors that end a command are
// thrown; the caller runs them through Tmyambrel::runCommand. The form dialogs fetch the
// pages they analyse from pages.
class UploadSettingsWindow final {
public:
    // The API dialogs' "Test" opens its target through targets.
    UploadSettingsWindow(Tmyambrel& app, web::PageFetcher& pages, TargetOpener targets = {});
    UploadSettingsWindow(const UploadSettingsWindow&) = delete;
    UploadSettingsWindow& operator=(const UploadSettingsWindow&) = delete;

    FtpServerDialog& ftpAdd() { return m_ftpAdd; }
    FtpServerDialog& ftpEdit() { return m_ftpEdit; }
    FormDataDialog& formAdd() { return m_formAdd; }
    FormDataDialog& formEdit() { return m_formEdit; }
    ApiUploadDialog& apiAdd() { return m_apiAdd; }
    ApiUploadDialog& apiEdit() { return m_apiEdit; }
    SftpServerDialog& sftp() { return m_sftp; }
    S3BucketDialog& s3() { return m_s3; }
    const servers::UploadSettingsList& list() const { return m_app.uploadSettings(); }

    // The main window's "Upload settings".
    void show();
    // The person picked a definition: it becomes the current server definition.
    void select(int index);

    // "Edit": a definition holding "<api>", "<sftp>" or "<s3>" opens in its own dialog, one holding
    // "<ftp>" in the FTP edit dialog, any other (an HTML form, or nothing selected) in the
    // form edit dialog, each filled from its file.
    void edit();
    // "Delete", after "Confirmation to delete ?". Throws storage::IoError when the file stays.
    void deleteSelected();
    // "Set default": the selected position becomes the stored default. A missing options
    // file first gets the file settings and the general settings. Throws storage::IoError.
    void setDefault();
    // "Add FTP upload": the add dialog, with whatever its fields held.
    void addFtpUpload();
    // "Add Html upload": the form add dialog; a web address on the clipboard (its first line)
    // becomes the analysis page address first.
    void addHtmlUpload();
    // "Add API upload": the add dialog, with whatever its fields held.
    void addApiUpload();
    // "Import uploader…": the custom-uploader file the person chooses, or path when given
    // (a file handed to the program), is imported under its own name (importUploader) and
    // the person told what was written and which keys were left out, in one message.
    void importUploader(const std::string& path = {});

    static constexpr const char* kMoveSecretsCaption = "Move secrets to the keyring";
    // "Move secrets to the keyring": every definition's password or key goes from its file
    // to the desktop keyring, and the person is told how many moved, or why none could.
    void moveSecrets();
    // "Add SFTP server" and "Add S3 bucket": their dialogs, adding, with the fields they held.
    void addSftpServer();
    void addS3Bucket();

    // The definition editors that are visible, to be brought in front of this window each
    // time it is activated.
    std::vector<platform::Window> editorsToBringInFront() const;

    // Told when the list or its selection changed.
    void setListListener(std::function<void()> listener);

private:
    void listChanged();

    Tmyambrel& m_app;
    FtpServerDialog m_ftpAdd;
    FtpServerDialog m_ftpEdit;
    FormDataDialog m_formAdd;
    FormDataDialog m_formEdit;
    ApiUploadDialog m_apiAdd;
    ApiUploadDialog m_apiEdit;
    SftpServerDialog m_sftp;
    S3BucketDialog m_s3;
    std::function<void()> m_listChanged;
};

}  // namespace ambrel::app
