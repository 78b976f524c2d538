#include "core/app/upload.h"

#include <cstdio>
#include <memory>

#include "core/app/app.h"
#include "core/app/recordedupload.h"
#include "core/servers/definition.h"
#include "core/storage/names.h"
#include "core/transfer/download.h"
#include "core/transfer/target.h"
#include "core/transfer/textrules.h"
#include "core/transfer/upload.h"

namespace ambrel::app {

using platform::Window;

namespace {

// An FTP failure while the entry at row was uploaded, told with the file that failed and the
// selected entries after it, which the run did not send.
[[noreturn]] void failedAt(const transfer::FtpError& error, const list::PictureList& pictures,
                           int row) {
    std::string text = error.what();
    text.append("\nFailed: ").append(pictures.at(row).path);
    std::string rest;
    for (int later = row + 1; later < pictures.size(); ++later) {
        if (pictures.isSelected(later)) {
            rest.append("\n").append(pictures.at(later).path);
        }
    }
    if (!rest.empty()) {
        text.append("\nNot sent:").append(rest);
    }
    throw transfer::FtpError(text);
}

}  // namespace

std::unique_ptr<transfer::UploadTarget> currentTarget(Tmyambrel& app) {
    const std::string name = app.uploadSettings().current();
    transfer::TargetKind kind{};
    if (!transfer::definitionKind(servers::loadDefinition(app.programFolder(), name), kind)) {
        return nullptr;
    }
    return transfer::openTarget(app.transfers(), app.programFolder(), name);
}

void fxupload(Tmyambrel& app) {
    platform::Ui& ui = app.services().ui;
    transfer::Transfers& transfers = app.transfers();
    transfer::ProgressState& progress = transfers.progress();
    const Tmyambrel::RunningWork work(app);
    progress.cancelFlag = 'y';
    const transfer::CancelEndsWithTheRun cancelEnds(progress);
    transfers.ftpPassword.clear();

    // A definition that names no kind sends nothing; its web entries are still fetched.
    const std::unique_ptr<transfer::UploadTarget> target = currentTarget(app);
    std::optional<transfer::TargetRun> run;
    std::optional<RecordedUploads> uploads;
    if (target) {
        run.emplace(*target);
        target->prepare();
        uploads.emplace(app, *target);
    }
    ui.showWindow(Window::Progress);
    progress.setOverall(0);

    const auto send = [&](const std::string& file, const std::string& path, int row) {
        try {
            app.addonelink(uploads->upload(file, path).link);
        } catch (const transfer::FtpError& e) {
            failedAt(e, app.pictures(), row);
        }
    };
    list::PictureList& pictures = app.pictures();
    int k = 0;
    // Positions are read afresh at each step: the list may change while a transfer waits.
    for (int row = 0; row < pictures.size(); ++row) {
        if (progress.cancelFlag == 'n') {
            break;
        }
        if (!pictures.isSelected(row)) {
            continue;
        }
        ++k;
        const int selected = static_cast<int>(pictures.selectedRows().size());
        progress.setOverall(selected > 0 ? k * 100 / selected : 100);
        ui.processEvents(0);
        const std::string path = pictures.at(row).path;
        if (storage::is_local_path(path)) {
            if (target) {
                send(path, path, row);
            }
        } else if (storage::is_web_address(path)) {
            const std::string fileName = storage::exturlnamewe(path);
            if (!transfer::isUsableFileName(fileName)) {
                transfer::showTransferError(transfers, "The address names no file: " + path);
                break;
            }
            const std::string copy = app.programFolder() + "temp/" + fileName;
            // A copy that broke off or was cancelled is not the picture: it ends the run as
            // an empty one does, and is neither sent nor kept.
            if (!transfer::filetodownload(transfers, path, copy)) {
                std::remove(copy.c_str());
                break;
            }
            if (transfer::GetFileSize(copy) == 0) {
                break;
            }
            ui.processEvents(0);
            if (target) {
                send(copy, path, row);
                // A form's copy has always stayed in "temp/", where the next one replaces it.
                if (target->kind() != transfer::TargetKind::Html) {
                    std::remove(copy.c_str());
                }
            }
        }
    }
    run.reset();
    transfer::ftpdisconnect(transfers);
    app.adresizescroll();
    progress.cancelFlag = 'y';
    ui.hideWindow(Window::Progress);
}

}  // namespace ambrel::app
