#include "core/app/madefileupload.h"

#include "core/app/app.h"
#include "core/servers/definition.h"
#include "core/storage/textfile.h"
#include "core/transfer/textrules.h"
#include "core/transfer/upload.h"

namespace ambrel::app {
namespace {

// Closes the progress window and the FTP session however the upload ends.
class UploadRun {
public:
    explicit UploadRun(Tmyambrel& app) : m_app(app) {}
    ~UploadRun() {
        transfer::Transfers& transfers = m_app.transfers();
        if (m_ftp) {
            transfer::ftpdisconnect(transfers);
        }
        transfers.progress().cancelFlag = 'y';
        m_app.services().ui.hideWindow(platform::Window::Progress);
    }
    UploadRun(const UploadRun&) = delete;
    UploadRun& operator=(const UploadRun&) = delete;
    void usesFtp() { m_ftp = true; }

private:
    Tmyambrel& m_app;
    bool m_ftp = false;
};

}  // namespace

bool uploadMadeFile(Tmyambrel& app, const std::string& madeFile) {
    platform::Ui& ui = app.services().ui;
    transfer::Transfers& transfers = app.transfers();
    const Tmyambrel::RunningWork work(app);
    transfers.progress().cancelFlag = 'y';
    transfers.ftpPassword.clear();

    const std::string name = app.uploadSettings().current();
    const std::string definition = servers::definitionPath(app.programFolder(), name);
    const transfer::FtpRun ftpRun(transfers);
    UploadRun run(app);
    std::string directory;
    if (servers::loadDefinition(app.programFolder(), name).isFtp()) {
        run.usesFtp();
        directory = transfer::ftpprepare(transfers, definition);
    }
    ui.showWindow(platform::Window::Progress);
    ui.processEvents(0);

    // The definition is read again: it may have changed while the prompts waited.
    const servers::ServerDefinition def = servers::loadDefinition(app.programFolder(), name);
    bool uploaded = false;
    if (!def.isHtml() && def.isFtp()) {
        app.addonelink(
            transfer::ftpuploadfile(transfers, definition, madeFile, madeFile, directory));
        app.adresizescroll();
        uploaded = true;
    }
    if (def.isHtml()) {
        const std::string page =
            transfer::upfile(transfers, madeFile, def.field("topost"), def.field("url"));
        const servers::ServerDefinition now = servers::loadDefinition(app.programFolder(), name);
        app.addonelink(transfer::parsepostresult(page, now.field("beginpost"), now.field("burl"),
                                                 now.field("endpost")));
        uploaded = true;
    }
    return uploaded;
}

}  // namespace ambrel::app
