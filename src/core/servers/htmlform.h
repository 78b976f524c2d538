#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/servers/definition.h"

namespace ambrel::servers {

// A row of an HTML form definition's field list.
struct FormRow {
    std::string name;
    std::string value;
    bool operator==(const FormRow&) const = default;
};

// The values of the HTML form definition dialogs. The row whose name equals pictureField is
// the picture row: it is stored as the picture line, without its value.
struct HtmlDefinition {
    std::string analyzeurl;    // the page whose form was analysed
    std::string url;           // where the form posts
    std::string burl;          // link basis
    std::string cuturl;        // removed from the finished link
    std::string pictureField;  // the form field that receives the picture
    std::vector<FormRow> rows;
    std::string beginpost;
    std::string endpost;
    bool operator==(const HtmlDefinition&) const = default;
};

// Which dialog saves: the add dialog never replaces a definition, the edit dialog may.
enum class FormDialogKind { Add, Edit };

// The field list stored in a definition's "topost" value, in order: each "<" name ">" value
// element; the picture line "<@i@>" field "</@i@>" gives the row (field, ""). A value is cut
// before a "<" it holds.
std::vector<FormRow> topostRows(std::string_view topost);

// The dialogs' values of a stored definition; the picture field is the value of "@i@".
HtmlDefinition readHtmlDefinition(const ServerDefinition& definition);

// The file text: analyzeurl, url, burl, cuturl, "<html>", "<topost>", one line per row (the
// picture row as "<@i@>" name "</@i@>", empty names and values written too), "</topost>",
// "<parse>", beginpost, endpost, "</parse>"; every line ends with CR LF. Values are written
// as they are.
std::string htmlDefinitionText(const HtmlDefinition& definition);

// The message of the first check that refuses to save, in this order: a dot in the name,
// (add only) a definition file of that name exists, an empty POST address, no row, an empty
// name. "" when the definition may be saved.
std::string htmlSaveRefusal(const std::string& programFolder, const std::string& name,
                            const HtmlDefinition& values, FormDialogKind kind);

}  // namespace ambrel::servers
