#include "core/app/checklinks.h"

#include "core/app/app.h"
#include "core/servers/definition.h"
#include "core/storage/names.h"
#include "core/storage/textfile.h"

namespace ambrel::app {

namespace {

// Calls dead with the row of every selected entry whose picture is gone, last row first. The
// row is valid and still holds the entry checked when dead runs.
void checkSelected(Tmyambrel& app, const std::function<void(int)>& dead) {
    list::PictureList& pictures = app.pictures();
    transfer::Transfers& transfers = app.transfers();
    const Tmyambrel::RunningWork work(app);
    transfers.downloadMode = false;
    std::string notFound =
        servers::loadDefinition(app.programFolder(), app.uploadSettings().current())
            .field("notfound");
    if (notFound.empty()) {
        notFound = "404";
    }
    for (int row = pictures.size() - 1; row >= 0 && !app.closing(); --row) {
        // Another command may have shortened the list while a request waited.
        if (row >= pictures.size() || !pictures.isSelected(row)) {
            continue;
        }
        const std::string path = pictures.at(row).path;
        if (storage::is_local_path(path)) {
            if (!storage::fileExists(path)) {
                dead(row);
            }
            continue;
        }
        const auto client = transfers.freshClient(transfer::HttpSettings{}, false);
        try {
            client->get(path, [](std::string_view) { return true; });
        } catch (const transfer::HttpError& e) {
            if (std::string(e.what()).find(notFound) != std::string::npos &&
                row < pictures.size() && pictures.at(row).path == path) {
                dead(row);
            }
        }
    }
}

}  // namespace

void fxChecklinks(Tmyambrel& app, const std::function<void(const list::Entry&)>& removed) {
    list::PictureList& pictures = app.pictures();
    if (pictures.firstSelected() < 0) {
        return;
    }
    checkSelected(app, [&](int row) {
        const list::Entry entry = pictures.at(row);
        pictures.remove(row);
        if (removed) {
            removed(entry);
        }
    });
    app.savepicmyfile(app.listFileOf(app.currentGroup()));
    app.services().ui.message("done", transfer::kMessageCaption,
                              platform::MessageIcon::Information);
}

std::vector<list::Entry> deadLinks(Tmyambrel& app) {
    std::vector<list::Entry> dead;
    if (app.pictures().firstSelected() < 0) {
        return dead;
    }
    checkSelected(app, [&](int row) { dead.push_back(app.pictures().at(row)); });
    return dead;
}

}  // namespace ambrel::app
