#include "core/app/madefileupload.h"

#include "core/app/app.h"
#include "core/app/recordedupload.h"
#include "core/app/upload.h"
#include "core/transfer/htmltarget.h"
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

    const std::unique_ptr<transfer::UploadTarget> target = currentTarget(app);
    if (!target) {
        UploadRun run(app);
        ui.showWindow(platform::Window::Progress);
        ui.processEvents(0);
        return false;
    }
    const transfer::TargetRun targetRun(*target);
    UploadRun run(app);
    if (target->kind() == transfer::TargetKind::Ftp) {
        run.usesFtp();
    }
    if (auto* form = dynamic_cast<transfer::HtmlTarget*>(target.get())) {
        form->setCutText(false);
    }
    target->prepare();
    ui.showWindow(platform::Window::Progress);
    ui.processEvents(0);
    RecordedUploads uploads(app, *target);
    app.addonelink(uploads.upload(madeFile, madeFile).link);
    if (target->kind() == transfer::TargetKind::Ftp) {
        app.adresizescroll();
    }
    return true;
}

}  // namespace ambrel::app
