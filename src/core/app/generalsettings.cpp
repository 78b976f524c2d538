#include "core/app/generalsettings.h"

#include "core/integration/contextmenu.h"
#include "core/list/popupmenu.h"
#include "core/storage/textfile.h"
#include "core/web/browseurl.h"

namespace ambrel::app {

void applyParentRule(PopupTicks& ticks) {
    for (std::size_t parent = 0; parent < ticks.size(); ++parent) {
        if (*list::kPopupItems.at(parent).command != '\0') {
            continue;
        }
        bool anyChild = false;
        for (std::size_t child = 0; child < ticks.size(); ++child) {
            anyChild =
                anyChild ||
                (list::kPopupItems.at(child).parent == static_cast<int>(parent) && ticks.at(child));
        }
        ticks.at(parent) = anyChild;
    }
}

PopupTicks treeClicked(storage::GeneralSettings& settings, PopupTicks ticks) {
    applyParentRule(ticks);
    settings.popupmenuitem = ticks;
    return ticks;
}

void contextBoxClicked(Tmyambrel& app, std::size_t index, bool on) {
    storage::GeneralSettings& general = app.generalSettings();
    integration::contextMenuFlag(general, index) = on;
    if (index == integration::kCustomCopyEntry && !on) {
        general.ieccopyandaddbef.clear();
        general.ieccopyandaddaft.clear();
    }
    // The tick stays, so a later save of the settings keeps the person's choice and the next
    // start installs the entry; but the person hears now that the browser lacks it.
    const std::string failure =
        integration::switchContextEntry(app.services().registry, app.programFolder(), index, on);
    if (!failure.empty()) {
        throw storage::IoError(failure);
    }
}

void saveGeneralSettings(Tmyambrel& app) {
    // A first save writes the whole first-run content with it, in one replace of the file.
    storage::OptionsEdit options(app.programFolder());
    if (!options.existed()) {
        app.uploadSettings().savedefaultcontext(options);
        storage::savesettingfilesettingcontext(options, app.fileSettings());
    }
    storage::savegeneralsettingcontext(options, app.generalSettings());
    options.commit();
}

std::string helpPage() {
    return web::helpPage(web::kGeneralSettingsHelpPage);
}

void showHelp(Tmyambrel& app) {
    web::BrowseURL(app.services().registry, app.services().shell, helpPage());
}

}  // namespace ambrel::app
