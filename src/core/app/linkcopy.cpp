#include "core/app/linkcopy.h"

namespace ambrel::app {

using linkexport::LinkForm;

void copyLinks(Tmyambrel& app, LinkForm form) {
    const std::string& linkTemplate = app.generalSettings().linktemplate;
    const std::string text = linkexport::gatherSelectedEntries(
        app.pictures(),
        [&](const list::Entry& e) { return linkexport::linkPiece(form, e, linkTemplate); },
        linkexport::linkSeparator(form));
    if (app.pictures().selectedRows().empty()) {
        app.services().clipboard.setText(text);
        return;
    }
    app.services().clipboard.setTextAndHtml(text, linkexport::richHtml(app.pictures()));
}

void copyurllinks(Tmyambrel& app) {
    copyLinks(app, LinkForm::Url);
}

void copyhtmllinks(Tmyambrel& app) {
    copyLinks(app, LinkForm::Html);
}

void bbcdecop(Tmyambrel& app, LinkBuilder& builder) {
    const std::size_t selected = app.pictures().selectedRows().size();
    if (selected == 0) {
        return;
    }
    if (selected == 1) {
        builder.open();
        return;
    }
    copyLinks(app, LinkForm::BBCode);
}

void copymarkdownlinks(Tmyambrel& app) {
    copyLinks(app, LinkForm::Markdown);
}

void copytemplatelinks(Tmyambrel& app) {
    if (!app.generalSettings().linktemplate.empty()) {
        copyLinks(app, LinkForm::Template);
    }
}

}  // namespace ambrel::app
