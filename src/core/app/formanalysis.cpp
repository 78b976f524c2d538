#include "core/app/formanalysis.h"

#include "core/storage/text.h"
#include "core/web/formanalysis.h"

namespace ambrel::app {

namespace {
constexpr const char* kCaption = "My Ambrel";
}  // namespace

void GetpostinfoInHTMLDoc(Tmyambrel& app, web::PageFetcher& pages, const std::string& address) {
    std::vector<std::string>& lines = app.linkList();
    lines.clear();
    const web::FetchedPage page = pages.get(address);
    const std::string scan = storage::lowerAscii(page.text);
    platform::Ui& ui = app.services().ui;

    std::optional<web::FormSpan> chosen;
    for (auto form = web::nextForm(scan, 0); form; form = web::nextForm(scan, form->end)) {
        ui.message(scan.substr(form->begin, form->end - form->begin), kCaption,
                   platform::MessageIcon::None);
        if (ui.askYesNo("Use this form ?", kCaption)) {
            chosen = form;
            break;
        }
    }
    if (!chosen) {
        ui.message("no form", kCaption, platform::MessageIcon::None);
        return;
    }
    // Chosen on the lower-cased copy, read from the page as written: the positions are the
    // same, and the names and values the site checks keep their case.
    const std::string_view form =
        std::string_view(page.text).substr(chosen->begin, chosen->end - chosen->begin);
    if (const auto target = web::formAction(form)) {
        lines.push_back(web::completeFormAddress(
            *target, page.address.empty() ? std::string_view(address) : page.address));
    } else {
        ui.message("Warning: guessing url !", kCaption, platform::MessageIcon::None);
        lines.push_back(web::guessedFormAddress(address));
    }
    for (std::string& field : web::formFieldLines(form)) {
        lines.push_back(std::move(field));
    }
}

}  // namespace ambrel::app
