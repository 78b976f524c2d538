#include "core/export/linkformats.h"

#include <array>
#include <utility>

#include "core/storage/names.h"
#include "core/storage/text.h"

namespace ambrel::linkexport {

namespace {

std::string percentByte(unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return {'%', kHex[c >> 4], kHex[c & 0x0F]};
}

}  // namespace

std::string gatherSelected(const list::PictureList& pictures,
                           const std::function<std::string(const std::string&)>& piece,
                           const std::string& separator) {
    return gatherSelectedEntries(
        pictures, [&piece](const list::Entry& e) { return piece(e.path); }, separator);
}

std::string gatherSelectedEntries(const list::PictureList& pictures,
                                  const std::function<std::string(const list::Entry&)>& piece,
                                  const std::string& separator) {
    std::string text;
    for (int row = pictures.size() - 1; row >= 0; --row) {
        if (!pictures.isSelected(row)) {
            continue;
        }
        if (!text.empty()) {
            text += separator;
        }
        text += piece(pictures.at(row));
    }
    return text;
}

std::string linkPiece(LinkForm form, const list::Entry& entry, const std::string& linkTemplate) {
    switch (form) {
        case LinkForm::Url:
            return entry.path;
        case LinkForm::Html:
            return "<img src=\"" + entry.path + "\">";
        case LinkForm::BBCode:
            return "[img]" + entry.path + "[/img]";
        case LinkForm::Markdown:
            return markdownImage(entry.name, entry.path);
        case LinkForm::Template:
            return expandLinkTemplate(linkTemplate, templateFields(entry));
    }
    return entry.path;
}

std::string linkSeparator(LinkForm form) {
    return form == LinkForm::Html ? std::string("<br>") + kClipboardLineBreak
                                  : std::string(kClipboardLineBreak);
}

std::optional<LinkForm> linkFormNamed(std::string_view name) {
    if (name == "url") {
        return LinkForm::Url;
    }
    if (name == "html") {
        return LinkForm::Html;
    }
    if (name == "bbcode") {
        return LinkForm::BBCode;
    }
    if (name == "markdown") {
        return LinkForm::Markdown;
    }
    return std::nullopt;
}

bool hasLinkPlaceholder(std::string_view text) {
    return expandLinkTemplate(text, {"u", "n", "t", "f"}) != text;
}

std::string markdownText(std::string_view name) {
    std::string out;
    for (const char c : name) {
        switch (c) {
            case '\\':
            case '`':
            case '*':
            case '_':
            case '[':
            case ']':
            case '<':
            case '>':
            case '&':
                out += '\\';
                out += c;
                break;
            case '\r':
            case '\n':
                out += ' ';
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string markdownDestination(std::string_view url) {
    std::string out;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '(' || c == ')' || c == '<' || c == '>') {
            out += '\\';
            out += c;
        } else if (byte <= 0x20 || byte == 0x7F) {
            out += percentByte(byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::string markdownImage(const std::string& name, const std::string& url) {
    return "![" + markdownText(name) + "](" + markdownDestination(url) + ")";
}

std::string htmlAttribute(std::string_view value) {
    return storage::escapeMarkup(value);
}

std::string richHtml(const list::PictureList& pictures) {
    return gatherSelected(
        pictures,
        [](const std::string& path) { return "<img src=\"" + htmlAttribute(path) + "\">"; },
        "<br>");
}

std::string expandLinkTemplate(std::string_view linkTemplate, const TemplateFields& fields) {
    const std::array<std::pair<std::string_view, const std::string*>, 4> placeholders = {{
        {"{url}", &fields.url},
        {"{name}", &fields.name},
        {"{thumb}", &fields.thumb},
        {"{filename}", &fields.filename},
    }};
    std::string out;
    std::size_t at = 0;
    while (at < linkTemplate.size()) {
        bool replaced = false;
        if (linkTemplate[at] == '{') {
            for (const auto& [key, value] : placeholders) {
                if (linkTemplate.substr(at, key.size()) == key) {
                    out += *value;
                    at += key.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += linkTemplate[at];
            ++at;
        }
    }
    return out;
}

TemplateFields templateFields(const list::Entry& entry) {
    return {entry.path, entry.name, entry.path, storage::filenamepart(entry.path)};
}

}  // namespace ambrel::linkexport
