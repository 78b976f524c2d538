#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel::web {

// The analysis of an upload form works, like the page scans, by plain text search: keywords
// and tags are found as if the page were lower-cased byte for byte (ASCII only), while the
// names, values and target handed back are cut from the page as written, since a site tells
// "MAX_FILE_SIZE" from "max_file_size". Blanks are NUL, LF, CR and space. Nothing here reads
// outside the text it is given, and every function runs in time linear in it.

// Where a form lies in the scan copy: from its "<form" through the ">" of its closing tag.
struct FormSpan {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the closing tag's ">"
    bool operator==(const FormSpan&) const = default;
};

// The first form starting at or after index from: a "<" directly followed by "form", up to
// the first closing tag "<" blanks "/form>" after it (inner opening tags are not counted; a
// blank before the ">" does not close). nullopt when there is none, or when the form found
// is never closed.
std::optional<FormSpan> nextForm(std::string_view scan, std::size_t from);

// The form's target as written: the first "action" (in any case) followed, across blanks, by
// "=" and a double-quoted value. nullopt when no "action" qualifies (single quotes, no quotes, no
// closing quote).
std::optional<std::string> formAction(std::string_view form);

// The target made absolute against the address the page came from (after redirects). An
// absolute target stays: one whose fifth character is ":" ("http:", "file:" …) or that
// starts with "https://". "//host/…" takes the page's scheme; "/…" follows the page's
// scheme, host and port; anything else follows the page's directory (its whole address
// plus "/" for a bare host). An empty target is the page itself. What is still not
// absolute gets "http://" in front.
std::string completeFormAddress(std::string_view target, std::string_view pageAddress);

// The page address used as the target when the form names none, with "http://" in front
// when it is not absolute.
std::string guessedFormAddress(std::string_view pageAddress);

// One line per field tag of the form, in order: the field's name, "=" and its preset value
// (empty when the tag has none), in their case as written. Names and values count only in double
// quotes; a tag whose first "name" is not a quoted name attribute yields nothing, and so does one
// whose first "value" is not a quoted value. Only what lies inside a tag counts for it.
std::vector<std::string> formFieldLines(std::string_view form);

// Absolute as above: a fifth character ":" or a start "https://" in any case.
bool isAbsoluteFormAddress(std::string_view address);

}  // namespace ambrel::web
