#include "core/web/formanalysis.h"

#include "core/web/address.h"
#include "core/web/textsearch.h"

namespace ambrel::web {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isBlank(char c) {
    return c == '\0' || c == '\n' || c == '\r' || c == ' ';
}

std::size_t skipBlanks(std::string_view text, std::size_t k) {
    while (k < text.size() && isBlank(text[k])) {
        ++k;
    }
    return k;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if ((text[i] | 0x20) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Reads `= "value"` from k on (the index just after a keyword): blanks, "=", blanks, a
// double quote, and the value up to the next double quote. lastQuote is the index of the
// text's last double quote, so that a quote that never closes is known without a search to
// the end each time.
std::optional<std::string_view> quotedValue(std::string_view text, std::size_t k,
                                            std::size_t lastQuote) {
    k = skipBlanks(text, k);
    if (k >= text.size() || text[k] != '=') {
        return std::nullopt;
    }
    k = skipBlanks(text, k + 1);
    if (k >= text.size() || text[k] != '"' || lastQuote == npos || lastQuote <= k) {
        return std::nullopt;
    }
    const std::size_t close = text.find('"', k + 1);
    return text.substr(k + 1, close - k - 1);
}

}  // namespace

std::optional<FormSpan> nextForm(std::string_view scan, std::size_t from) {
    std::size_t start = from > scan.size() ? npos : scan.find('<', from);
    while (start != npos && scan.substr(start + 1, 4) != "form") {
        start = scan.find('<', start + 1);
    }
    if (start == npos) {
        return std::nullopt;
    }
    for (std::size_t lt = scan.find('<', start + 1); lt != npos; lt = scan.find('<', lt + 1)) {
        const std::size_t slash = skipBlanks(scan, lt + 1);
        if (scan.substr(slash, 6) == "/form>") {
            return FormSpan{start, slash + 6};
        }
    }
    return std::nullopt;
}

std::optional<std::string> formAction(std::string_view form) {
    const std::size_t lastQuote = form.rfind('"');
    for (std::size_t hit = findKeyword(form, 0, "action"); hit != npos;
         hit = findKeyword(form, hit + 1, "action")) {
        if (const auto value = quotedValue(form, hit + 6, lastQuote)) {
            return std::string(*value);
        }
    }
    return std::nullopt;
}

bool isAbsoluteFormAddress(std::string_view address) {
    return (address.size() >= 5 && address[4] == ':') || startsWithNoCase(address, "https://");
}

std::string completeFormAddress(std::string_view target, std::string_view pageAddress) {
    std::string result;
    if (isAbsoluteFormAddress(target)) {
        result = target;
    } else if (target.empty()) {
        // A form without a target posts to its own page.
        result = pageAddress.substr(0, pageAddress.find('#'));
    } else if (target.starts_with("//")) {
        const std::string prefix = hostPrefix(pageAddress);
        result = prefix.substr(0, prefix.find("//")) + std::string(target);
    } else if (target.front() == '/') {
        result = hostPrefix(pageAddress) + std::string(target);
    } else if (geturlnumlevel(pageAddress) == 0) {
        // A bare host ("http://host") is its own site root.
        result = hostPrefix(pageAddress) + "/" + std::string(target);
    } else {
        result = directoryOf(pageAddress) + std::string(target);
    }
    if (!isAbsoluteFormAddress(result)) {
        result.insert(0, "http://");
    }
    return result;
}

std::string guessedFormAddress(std::string_view pageAddress) {
    std::string result(pageAddress);
    if (!isAbsoluteFormAddress(result)) {
        result.insert(0, "http://");
    }
    return result;
}

std::vector<std::string> formFieldLines(std::string_view form) {
    std::vector<std::string> lines;
    const std::size_t lastQuote = form.rfind('"');
    std::size_t from = 0;  // just after the last tag handled
    while (true) {
        const std::size_t name = findKeyword(form, from, "name");
        if (name == npos) {
            return lines;
        }
        // The tag around it: the first one from here whose ">" lies at or after the "name".
        std::size_t open = npos;
        std::size_t close = npos;
        for (std::size_t at = from;;) {
            open = form.find('<', at);
            close = open == npos ? npos : form.find('>', open);
            if (close == npos || close >= name) {
                break;
            }
            at = close + 1;
        }
        if (close == npos) {
            return lines;
        }
        from = close + 1;
        // The first "name" inside the tag: a "name" in the text before it (a label, say)
        // belongs to no tag, and one beyond its ">" belongs to the next tag.
        const std::string_view tag = form.substr(open, close - open);
        const std::size_t nameInTag = findKeyword(tag, 0, "name");
        if (nameInTag == npos) {
            continue;
        }
        const auto fieldName = quotedValue(form, open + nameInTag + 4, lastQuote);
        if (!fieldName) {
            continue;
        }
        const std::size_t valueInTag = findKeyword(tag, 0, "value");
        if (valueInTag == npos) {
            lines.push_back(std::string(*fieldName) + "=");
            continue;
        }
        if (const auto value = quotedValue(form, open + valueInTag + 5, lastQuote)) {
            lines.push_back(std::string(*fieldName) + "=" + std::string(*value));
        }
    }
}

}  // namespace ambrel::web
