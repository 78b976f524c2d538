#pragma once

#include "core/app/app.h"
#include "core/app/linkbuilder.h"
#include "core/export/linkformats.h"

namespace ambrel::app {

// The selected paths, one per line, last entry first, onto the clipboard.
void copyurllinks(Tmyambrel& app);
// The selected paths as HTML image tags joined by "<br>" and a line break, last entry first.
void copyhtmllinks(Tmyambrel& app);
// Two or more selected: their BBCode image tags, last entry first. Exactly one: opens the
// link builder and leaves the clipboard alone. None: nothing.
void bbcdecop(Tmyambrel& app, LinkBuilder& builder);
// The selected entries as Markdown images, "![name](path)", one per line, last entry first.
void copymarkdownlinks(Tmyambrel& app);
// The selected entries in the general settings' link template, one per line, last entry
// first; nothing at all while no template is set.
void copytemplatelinks(Tmyambrel& app);

// Every copy of a selection puts its form as plain text and, beside it, the selection's
// HTML image tags as "text/html", so a rich editor pastes the pictures themselves. An empty
// selection empties the clipboard.
void copyLinks(Tmyambrel& app, linkexport::LinkForm form);

}  // namespace ambrel::app
