#include "core/transfer/responsetemplate.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>

namespace ambrel::transfer {

namespace {

using Json = nlohmann::json;

bool isWordChar(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool isEscapable(char c) {
    return c == '{' || c == '}' || c == '|' || c == '\\';
}

// A placeholder as the template writes it: its name and its arguments, split at the bars
// that are not escaped, with the escapes undone.
struct Placeholder {
    std::string written;
    std::string name;
    std::vector<std::string> arguments;
};

[[noreturn]] void fail(const Placeholder& p, const std::string& why) {
    throw TemplateError(p.written + ": " + why);
}

// A pattern comes from a definition file and the answer from a host: either may be made to
// backtrack for ever ("(a|b?)+" against a long run of b). The search gives up after this
// much work, a fraction of a second, which no pattern that cuts a link out of an answer
// comes near; PCRE2 keeps its backtracking on the heap, within this much memory.
constexpr std::uint32_t regexMatchLimit = 1000000;
constexpr std::uint32_t regexHeapLimitKiB = 128 * 1024;
constexpr std::size_t regexLongestBody = std::size_t{256} << 10;

struct Pcre2Code {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct Pcre2MatchData {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct Pcre2MatchContext {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

std::string pcre2Message(int code) {
    std::array<PCRE2_UCHAR, 256> buffer{};
    if (pcre2_get_error_message(code, buffer.data(), buffer.size()) < 0) {
        return "error " + std::to_string(code);
    }
    return reinterpret_cast<const char*>(buffer.data());
}

std::size_t digitsAt(const std::string& text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    return end - at;
}

// The engine copies a repeated part once per repetition when it compiles: counts that
// multiply out beyond this would take the memory of the process.
constexpr std::size_t regexLargestRepetition = 100000;

// Patterns are written as ECMAScript has them: "(?<name>" becomes a plain group, and "\k<name>" a
// back reference by number, before the engine sees them. Gives the rewritten pattern and each
// name's group number. Refuses back references of more than three digits, repetition counts whose
// product exceeds regexLargestRepetition, and a repetition right after another.
std::string withoutGroupNames(const Placeholder& p, const std::string& pattern,
                              std::map<std::string, std::size_t>& names) {
    std::string out;
    std::size_t groups = 0;
    std::size_t repetition = 1;
    enum class Quantified { No, Yes, Lazy } quantified = Quantified::No;
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size() && digitsAt(pattern, i + 1) > 3) {
            fail(p, "the pattern refers to a group it does not have.");
        }
        if (c == '{' && !inClass) {
            // A count "{n}", "{n,}" or "{n,m}"; anything else is the engine's to refuse.
            std::size_t at = i + 1;
            std::size_t largest = 0;
            const bool counted = digitsAt(pattern, at) > 0;
            for (int part = 0; part < 2; ++part) {
                const std::size_t digits = digitsAt(pattern, at);
                if (digits > 6) {
                    fail(p, "a repetition count is too large.");
                }
                if (digits > 0) {
                    largest =
                        std::max<std::size_t>(largest, std::stoul(pattern.substr(at, digits)));
                }
                at += digits;
                if (part == 0 && (at >= pattern.size() || pattern[at] != ',')) {
                    break;
                }
                at += part == 0 ? 1 : 0;
            }
            repetition *= std::max<std::size_t>(largest, 1);
            if (repetition > regexLargestRepetition) {
                fail(p, "the repetition counts are too large.");
            }
            if (counted && at < pattern.size() && pattern[at] == '}') {
                if (quantified != Quantified::No) {
                    fail(p, "a repetition is repeated.");
                }
                quantified = Quantified::Yes;
                out.append(pattern, i, at + 1 - i);
                i = at;
                continue;
            }
        }
        if (!inClass && (c == '*' || c == '+' || c == '?')) {
            // ECMAScript has no repetition of a bare repetition ("a*+"); libstdc++ takes it
            // and backtracks through it exponentially. A "?" after one makes it lazy.
            if (c == '?' && quantified == Quantified::Yes) {
                quantified = Quantified::Lazy;
            } else if (quantified != Quantified::No) {
                fail(p, "a repetition is repeated.");
            } else {
                quantified = Quantified::Yes;
            }
            out += c;
            continue;
        }
        quantified = Quantified::No;
        if (c == '\\' && i + 1 < pattern.size()) {
            if (!inClass && pattern[i + 1] == 'k' && i + 2 < pattern.size() &&
                pattern[i + 2] == '<') {
                const std::size_t end = pattern.find('>', i + 3);
                const auto found = end == std::string::npos
                                       ? names.end()
                                       : names.find(pattern.substr(i + 3, end - i - 3));
                if (found == names.end()) {
                    fail(p, "the pattern refers to a group name it does not define.");
                }
                out += "(?:\\" + std::to_string(found->second) + ")";
                i = end;
                continue;
            }
            out += c;
            out += pattern[++i];
            continue;
        }
        if (inClass) {
            inClass = c != ']';
            out += c;
            continue;
        }
        if (c == '[') {
            inClass = true;
        } else if (c == '(') {
            if (pattern.compare(i, 3, "(?<") == 0 && i + 3 < pattern.size() &&
                pattern[i + 3] != '=' && pattern[i + 3] != '!') {
                const std::size_t end = pattern.find('>', i + 3);
                if (end == std::string::npos || end == i + 3) {
                    fail(p, "a group name is not closed.");
                }
                const std::string name = pattern.substr(i + 3, end - i - 3);
                if (!names.emplace(name, ++groups).second) {
                    fail(p, "the group name \"" + name + "\" is given twice.");
                }
                out += '(';
                i = end;
                continue;
            }
            if (pattern.compare(i, 2, "(?") != 0) {
                ++groups;
            }
        }
        out += c;
    }
    return out;
}

// One evaluation: the answer parsed at most once, whatever the number of placeholders.
class Evaluator {
public:
    explicit Evaluator(const ApiAnswer& answer) : m_answer(answer) {}

    std::string value(const Placeholder& p) {
        const auto argumentCount = [&](std::size_t least, std::size_t most) {
            if (p.arguments.size() < least || p.arguments.size() > most) {
                fail(p, "wrong number of arguments.");
            }
        };
        if (p.name == "response") {
            argumentCount(0, 0);
            return m_answer.body;
        }
        if (p.name == "responseurl") {
            argumentCount(0, 0);
            return m_answer.responseUrl;
        }
        if (p.name == "filename") {
            argumentCount(0, 0);
            return m_answer.fileName;
        }
        if (p.name == "header") {
            argumentCount(1, 1);
            return header(p);
        }
        if (p.name == "json") {
            argumentCount(1, 1);
            return json(p);
        }
        if (p.name == "xml") {
            argumentCount(1, 1);
            return xml(p);
        }
        if (p.name == "regex") {
            argumentCount(1, 2);
            return regex(p);
        }
        fail(p, "unknown placeholder.");
    }

private:
    std::string header(const Placeholder& p) const {
        const std::string wanted = lower(p.arguments[0]);
        for (const auto& [name, value] : m_answer.headers) {
            if (lower(name) == wanted) {
                return value;
            }
        }
        fail(p, "the answer has no header \"" + p.arguments[0] + "\".");
    }

    const Json& document(const Placeholder& p) {
        if (!m_json) {
            m_json = Json::parse(m_answer.body, nullptr, false);
        }
        if (m_json->is_discarded()) {
            fail(p, "the answer is not JSON.");
        }
        return *m_json;
    }

    std::string json(const Placeholder& p) {
        const Json* at = &document(p);
        std::string_view path = p.arguments[0];
        const auto missing = [&]() { fail(p, "the answer has nothing at this path."); };
        const auto malformed = [&]() { fail(p, "the path is malformed."); };
        if (path.starts_with('$')) {
            path.remove_prefix(1);
            if (path.starts_with('.')) {
                path.remove_prefix(1);
            }
        }
        bool first = true;
        while (!path.empty()) {
            if (path.front() == '[') {
                const std::size_t close = path.find(']');
                if (close == std::string_view::npos || close == 1) {
                    malformed();
                }
                std::string_view inside = path.substr(1, close - 1);
                if (inside.front() == '\'' || inside.front() == '"') {
                    // A quoted name may hold "]" and ".": its end is the closing quote.
                    const std::size_t end = path.find(std::string(1, inside.front()) + "]", 2);
                    if (end == std::string_view::npos) {
                        malformed();
                    }
                    const std::string key(path.substr(2, end - 2));
                    if (!at->is_object() || !at->contains(key)) {
                        missing();
                    }
                    at = &(*at)[key];
                    path.remove_prefix(end + 2);
                } else {
                    if (!std::all_of(inside.begin(), inside.end(),
                                     [](char c) { return c >= '0' && c <= '9'; }) ||
                        inside.size() > 9) {
                        malformed();
                    }
                    const std::size_t index = std::stoul(std::string(inside));
                    if (!at->is_array() || index >= at->size()) {
                        missing();
                    }
                    at = &(*at)[index];
                    path.remove_prefix(close + 1);
                }
            } else {
                if (!first) {
                    if (path.front() != '.') {
                        malformed();
                    }
                    path.remove_prefix(1);
                }
                const std::size_t end = std::min(path.find('.'), path.find('['));
                const std::string key(path.substr(0, end));
                if (key.empty()) {
                    malformed();
                }
                if (!at->is_object() || !at->contains(key)) {
                    missing();
                }
                at = &(*at)[key];
                path.remove_prefix(std::min(end, path.size()));
            }
            first = false;
        }
        if (at->is_null()) {
            fail(p, "the answer's value is null.");
        }
        if (at->is_string()) {
            return at->get<std::string>();
        }
        return at->dump();
    }

    std::string xml(const Placeholder& p) {
        if (!m_xmlRead) {
            m_xmlRead = true;
            m_xmlParsed =
                static_cast<bool>(m_xml.load_buffer(m_answer.body.data(), m_answer.body.size()));
        }
        if (!m_xmlParsed) {
            fail(p, "the answer is not XML.");
        }
        try {
            const pugi::xpath_query query(p.arguments[0].c_str());
            if (query.return_type() != pugi::xpath_type_node_set) {
                return query.evaluate_string(m_xml);
            }
            const pugi::xpath_node_set nodes = query.evaluate_node_set(m_xml);
            if (nodes.empty()) {
                fail(p, "the answer has nothing at this path.");
            }
            static const pugi::xpath_query stringValue("string(.)");
            return stringValue.evaluate_string(nodes.first());
        } catch (const pugi::xpath_exception& e) {
            fail(p, std::string("the XPath is broken (") + e.what() + ").");
        }
    }

    std::string regex(const Placeholder& p) const {
        if (m_answer.body.size() > regexLongestBody) {
            fail(p, "the answer is too long to search.");
        }
        std::map<std::string, std::size_t> names;
        const std::string pattern = withoutGroupNames(p, p.arguments[0], names);
        std::size_t group = 0;
        if (p.arguments.size() == 2 && !p.arguments[1].empty()) {
            const std::string& which = p.arguments[1];
            if (std::all_of(which.begin(), which.end(),
                            [](char c) { return c >= '0' && c <= '9'; })) {
                group = which.size() > 9 ? std::string::npos : std::stoul(which);
            } else if (const auto found = names.find(which); found != names.end()) {
                group = found->second;
            } else {
                fail(p, "the pattern has no group \"" + which + "\".");
            }
        }
        int error = 0;
        PCRE2_SIZE errorAt = 0;
        const std::unique_ptr<pcre2_code, Pcre2Code> code(
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_ALT_BSUX, &error, &errorAt, nullptr));
        if (!code) {
            fail(p, "the pattern is broken (" + pcre2Message(error) + ").");
        }
        std::uint32_t groups = 0;
        pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
        if (group > groups) {
            fail(p, "the pattern has no group " + p.arguments[1] + ".");
        }
        const std::unique_ptr<pcre2_match_context, Pcre2MatchContext> context(
            pcre2_match_context_create(nullptr));
        const std::unique_ptr<pcre2_match_data, Pcre2MatchData> match(
            pcre2_match_data_create_from_pattern(code.get(), nullptr));
        if (!context || !match) {
            fail(p, "there is no memory for the pattern search.");
        }
        pcre2_set_match_limit(context.get(), regexMatchLimit);
        pcre2_set_heap_limit(context.get(), regexHeapLimitKiB);
        const std::string& body = m_answer.body;
        const int found = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(body.data()),
                                      body.size(), 0, 0, match.get(), context.get());
        if (found == PCRE2_ERROR_NOMATCH) {
            fail(p, "the pattern finds nothing in the answer.");
        }
        if (found == PCRE2_ERROR_MATCHLIMIT || found == PCRE2_ERROR_HEAPLIMIT ||
            found == PCRE2_ERROR_DEPTHLIMIT) {
            fail(p, "the pattern takes too long on this answer.");
        }
        if (found < 0) {
            fail(p, "the pattern search failed (" + pcre2Message(found) + ").");
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
        if (group >= static_cast<std::size_t>(found) || ovector[2 * group] == PCRE2_UNSET) {
            fail(p, "the group took no part in the match.");
        }
        const std::string result =
            body.substr(ovector[2 * group], ovector[2 * group + 1] - ovector[2 * group]);
        return result;
    }

    const ApiAnswer& m_answer;
    std::optional<Json> m_json;
    pugi::xml_document m_xml;
    bool m_xmlRead = false;
    bool m_xmlParsed = false;
};

// Reads the placeholder that starts at text[at] == '{' up to its closing brace; gives
// nothing when the brace does not start one ("{word}" or "{word:").
std::optional<Placeholder> placeholderAt(std::string_view text, std::size_t& at) {
    std::size_t i = at + 1;
    while (i < text.size() && isWordChar(text[i])) {
        ++i;
    }
    if (i == at + 1 || i >= text.size() || (text[i] != '}' && text[i] != ':')) {
        return std::nullopt;
    }
    Placeholder p;
    p.name = lower(text.substr(at + 1, i - at - 1));
    if (text[i] == '}') {
        p.written = std::string(text.substr(at, i + 1 - at));
        at = i + 1;
        return p;
    }
    std::string argument;
    int depth = 0;
    for (++i; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && isEscapable(text[i + 1])) {
            // The escape stays in a pattern where it means the same to the regex engine.
            const char next = text[++i];
            if (p.name == "regex" && next != '|') {
                argument += '\\';
            }
            argument += next;
        } else if (c == '{') {
            ++depth;
            argument += c;
        } else if (c == '}' && depth > 0) {
            --depth;
            argument += c;
        } else if (c == '}') {
            p.arguments.push_back(argument);
            p.written = std::string(text.substr(at, i + 1 - at));
            at = i + 1;
            return p;
        } else if (c == '|' && depth == 0) {
            p.arguments.push_back(argument);
            argument.clear();
        } else {
            argument += c;
        }
    }
    throw TemplateError(std::string(text.substr(at, 40)) + ": the placeholder is not closed.");
}

}  // namespace

std::string evaluateTemplate(std::string_view text, const ApiAnswer& answer) {
    Evaluator evaluator(answer);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && isEscapable(text[i + 1])) {
            out += text[i + 1];
            i += 2;
        } else if (c == '{') {
            if (const std::optional<Placeholder> p = placeholderAt(text, i)) {
                out += evaluator.value(*p);
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace ambrel::transfer
