#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ambrel::transfer {

// A template could not be evaluated: a placeholder finds nothing in the answer, the answer
// is not the JSON or XML the placeholder reads, a pattern is broken, or the template itself
// is malformed. The message names the placeholder as the template writes it.
class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the host answered to an upload, and what was sent.
struct ApiAnswer {
    std::string body;
    // As received; names compare case-insensitively, the first of a repeated name counts.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string fileName;     // the uploaded file's name, without folder
    std::string responseUrl;  // the address that answered, after redirections
};

// Fills a link template (the URL, ThumbnailURL, DeletionURL or ErrorMessage of a custom
// uploader) from the answer. Literal text is kept around the placeholders, any number of
// which may appear:
//   {response}          the whole answer body
//   {responseurl}       the address that answered
//   {filename}          the uploaded file's name
//   {header:Name}       the value of the answer header Name (any letter case)
//   {json:path}         a value of the JSON answer. The path is dotted names with [index]
//                       and ['name'] / ["name"] steps, optionally after "$" or "$.":
//                       data.files[0].url, $.data.link, ['a.b'][2]. A text gives its
//                       characters (escapes such as \/ undone), a number or true/false its
//                       JSON spelling, an object or array its compact JSON.
//   {xml:xpath}         an XPath 1.0 expression on the XML answer; a node set gives the
//                       string value of its first node in document order.
//   {regex:pattern|group}  the ECMAScript pattern's first match in the body; group is a
//                       group number (0, the default, is the whole match) or the name of a
//                       group written (?<name>...).
// A backslash before {, }, | or \ makes that character literal (inside a placeholder too:
// "\|" is an alternation bar in a pattern, not the group separator; "[\|]" matches a bar); any
// other backslash is kept as it is, so "\d" reaches the pattern unchanged. Braces inside a
// placeholder pair up, so {regex:\d{3}|0} needs no escapes. A "{" that does not start "{word}" or
// "{word:" is literal text (JSON in a template passes through). Throws TemplateError for an unknown
// placeholder, an unclosed one, and whatever finds no value: a missing path, header or
// group, a null JSON value, an empty node set, no match, an answer that does not parse, a
// broken pattern or XPath, a pattern search in an answer over 256 KiB or one that would take
// too long (a pattern that backtracks without end). An empty result comes only
// from a value that is empty.
std::string evaluateTemplate(std::string_view text, const ApiAnswer& answer);

}  // namespace ambrel::transfer
