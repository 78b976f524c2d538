#pragma once

// The form analysis read literally, step by step with 1-based positions and clipped copies,
// without a thought for speed: what the fuzz target holds the real one to. It searches a
// lower-cased copy of the text and cuts names, values and the target out of the text as
// given, at the same positions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/web/formanalysis.h"

namespace ambrel::test {

class ReferenceForm {
public:
    explicit ReferenceForm(std::string_view text) : m_text(text), m_s(text), m_n(text.size()) {
        for (char& c : m_s) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c + ('a' - 'A'));
            }
        }
    }

    // The form whose "<" lies at or after position p (1-based), as 0-based begin and end.
    std::optional<web::FormSpan> nextForm(std::size_t p) const {
        while (true) {
            const std::size_t lt = pos("<", p);
            if (lt == 0) {
                return std::nullopt;
            }
            if (copy(lt + 1, 4) != "form") {
                p = lt + 1;
                continue;
            }
            for (std::size_t c = pos("<", lt + 1); c != 0; c = pos("<", c + 1)) {
                std::size_t k = c + 1;
                while (k <= m_n && blank(at(k))) {
                    ++k;
                }
                if (copy(k, 1) == "/" && copy(k + 1, 4) == "form" && copy(k + 5, 1) == ">") {
                    return web::FormSpan{lt - 1, k + 5};
                }
            }
            return std::nullopt;
        }
    }

    std::optional<std::string> action() const {
        for (std::size_t hit = pos("action", 1); hit != 0; hit = pos("action", hit + 1)) {
            if (auto v = quoted(hit + 6)) {
                return v;
            }
        }
        return std::nullopt;
    }

    std::vector<std::string> fields() const {
        std::vector<std::string> lines;
        std::size_t d = 0;
        while (true) {
            const std::size_t nm = pos("name", d + 1);
            if (nm == 0) {
                return lines;
            }
            std::size_t t = 0;
            std::size_t e = 0;
            for (std::size_t s = d + 1;; s = e + 1) {
                t = pos("<", s);
                e = t == 0 ? 0 : pos(">", t);
                if (e == 0) {
                    return lines;
                }
                if (e >= nm) {
                    break;
                }
            }
            const std::size_t inTag = pos("name", t + 1);
            if (inTag == 0) {
                return lines;
            }
            if (inTag < e) {
                if (const auto name = quoted(inTag + 4)) {
                    const std::size_t v = pos("value", t);
                    if (v == 0 || v > e) {
                        lines.push_back(*name + "=");
                    } else if (const auto value = quoted(v + 5)) {
                        lines.push_back(*name + "=" + *value);
                    }
                }
            }
            d = e;
        }
    }

private:
    static bool blank(char c) { return c == '\0' || c == '\n' || c == '\r' || c == ' '; }
    char at(std::size_t k) const { return m_s[k - 1]; }
    // The first occurrence at or after position from, 0 when none.
    std::size_t pos(std::string_view what, std::size_t from) const {
        if (from == 0 || from > m_n) {
            return 0;
        }
        const std::size_t i = m_s.find(what, from - 1);
        return i == std::string_view::npos ? 0 : i + 1;
    }
    // From the lower-cased copy, for the keyword checks.
    std::string copy(std::size_t from, std::size_t count) const {
        if (from == 0 || from > m_n) {
            return {};
        }
        return std::string(m_s.substr(from - 1, count));
    }
    // From the text as given, for what is handed back.
    std::string cut(std::size_t from, std::size_t count) const {
        if (from == 0 || from > m_n) {
            return {};
        }
        return std::string(m_text.substr(from - 1, count));
    }
    // Blanks, "=", blanks, a double quote and the text up to the next one, from position k.
    std::optional<std::string> quoted(std::size_t k) const {
        while (k <= m_n && blank(at(k))) {
            ++k;
        }
        if (k > m_n || at(k) != '=') {
            return std::nullopt;
        }
        ++k;
        while (k <= m_n && blank(at(k))) {
            ++k;
        }
        if (k > m_n || at(k) != '"') {
            return std::nullopt;
        }
        const std::size_t q = pos("\"", k + 1);
        if (q == 0) {
            return std::nullopt;
        }
        return cut(k + 1, q - k - 1);
    }

    std::string_view m_text;
    std::string m_s;
    std::size_t m_n;
};

}  // namespace ambrel::test
