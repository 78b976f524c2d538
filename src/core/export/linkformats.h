#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/list/picturelist.h"

namespace ambrel::linkexport {

// Between the lines of a text put on the clipboard: LF, the desktop's own convention (pasted
// into a terminal, a CR shows as "^M"). List files keep their CR LF.
inline constexpr char kClipboardLineBreak[] = "\n";

// The pieces of the selected entries' paths, last entry first, joined by separator. A piece
// starts the text when nothing is gathered yet, so an empty first piece adds no separator.
std::string gatherSelected(const list::PictureList& pictures,
                           const std::function<std::string(const std::string&)>& piece,
                           const std::string& separator);
// The same over whole entries, for forms that use the name as well as the path.
std::string gatherSelectedEntries(const list::PictureList& pictures,
                                  const std::function<std::string(const list::Entry&)>& piece,
                                  const std::string& separator);

// The forms a link is copied or printed in.
enum class LinkForm { Url, Html, BBCode, Markdown, Template };

// One entry's piece in a form; the separator between the pieces of several entries.
// The URL, HTML and BBCode pieces hold the path unchanged, quotes and all; Template
// expands the person's template (see expandLinkTemplate).
std::string linkPiece(LinkForm form, const list::Entry& entry, const std::string& linkTemplate);
std::string linkSeparator(LinkForm form);
// The form a name stands for: "url", "html", "bbcode" or "markdown"; nothing otherwise.
std::optional<LinkForm> linkFormNamed(std::string_view name);
// Whether a text holds a placeholder, so that it can be taken for a template at all.
bool hasLinkPlaceholder(std::string_view text);

// Markdown texts. A name is alt text: "\", "`", "*", "_", "[", "]", "<", ">" and "&" are
// backslash-escaped so a name can neither end the brackets nor become markup or an entity,
// and line breaks become spaces. A destination keeps its characters but escapes "\", "(",
// ")", "<" and ">" with a backslash, and writes spaces and control bytes as %XX: Markdown
// ends a bare destination at the first space.
std::string markdownText(std::string_view name);
std::string markdownDestination(std::string_view url);
// "![name](url)".
std::string markdownImage(const std::string& name, const std::string& url);

// An attribute value for HTML that a browser or a rich editor parses: "&", Q, "<" and ">"
// as entities. The HTML form people copy as text keeps the path unchanged instead.
std::string htmlAttribute(std::string_view value);
// The selected entries as HTML for the clipboard's rich flavour: each picture's image tag
// with its source escaped, joined by "<br>", last entry first like the text forms.
std::string richHtml(const list::PictureList& pictures);

// What the placeholders of a link template stand for.
struct TemplateFields {
    std::string url;
    std::string name;
    std::string thumb;
    std::string filename;
};
// The template with every "{url}", "{name}", "{thumb}" and "{filename}" replaced by its
// field, left to right in one pass (a field holding a placeholder is not expanded again).
// Anything else, other braces included, stays as written.
std::string expandLinkTemplate(std::string_view linkTemplate, const TemplateFields& fields);
// The fields of a list entry: the picture shown is the entry itself, so thumb is its path;
// filename is the last part of the path, extension included.
TemplateFields templateFields(const list::Entry& entry);

}  // namespace ambrel::linkexport
