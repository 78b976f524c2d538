// libFuzzer target: server definitions on any text, and the HTML form and FTP definitions
// the dialogs write, which must read back as they were whenever their values hold no tag
// brackets. Built with -DAMBREL_FUZZ=ON and clang.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/servers/definition.h"
#include "core/servers/ftpform.h"
#include "core/servers/htmlform.h"
#include "fuzzsupport.h"

namespace {

using ambrel::fuzz::check;
using namespace ambrel::servers;

void checkRows(std::string_view topost) {
    const std::vector<FormRow> rows = topostRows(topost);
    check(rows.size() <= static_cast<std::size_t>(std::count(topost.begin(), topost.end(), '<')));
    for (const FormRow& row : rows) {
        check(row.value.find('<') == std::string::npos);
        check(topost.find(row.name) != std::string_view::npos);
        check(topost.find(row.value) != std::string_view::npos);
    }
}

bool plain(const std::string& value) {
    return value.find('<') == std::string::npos;
}

// A row name the reader would take for one of the definition's own tags, or cut short.
bool usableRowName(const std::string& name) {
    static constexpr std::array<std::string_view, 8> keys = {
        "analyzeurl", "url", "burl", "cuturl", "topost", "@i@", "beginpost", "endpost"};
    const std::string_view key = std::string_view(name).substr(name.starts_with('/') ? 1 : 0);
    return plain(name) && name.find('>') == std::string::npos &&
           std::find(keys.begin(), keys.end(), key) == keys.end();
}

// What reading the written form gives: the picture rows lose their values, and a picture
// field no row carries is not stored.
HtmlDefinition stored(HtmlDefinition d) {
    bool carried = false;
    for (FormRow& row : d.rows) {
        if (!d.pictureField.empty() && row.name == d.pictureField) {
            row.value.clear();
            carried = true;
        }
    }
    if (!carried) {
        d.pictureField.clear();
    }
    return d;
}

void checkHtml(const HtmlDefinition& d) {
    const std::string text = htmlDefinitionText(d);
    const ServerDefinition definition{text};
    const HtmlDefinition back = readHtmlDefinition(definition);
    bool clean = plain(d.analyzeurl) && plain(d.url) && plain(d.burl) && plain(d.cuturl) &&
                 plain(d.beginpost) && plain(d.endpost) && usableRowName(d.pictureField);
    for (const FormRow& row : d.rows) {
        clean = clean && usableRowName(row.name) && plain(row.value);
    }
    if (clean) {
        check(back == stored(d));
        check(htmlDefinitionText(back) == htmlDefinitionText(stored(d)));
        check(definition.isHtml());
    }
    const std::string refusal =
        htmlSaveRefusal(ambrel::fuzz::scratchFolder(), d.url, d, FormDialogKind::Add);
    check(refusal.empty() ==
          (d.url.find('.') == std::string::npos && !d.url.empty() && !d.rows.empty()));
}

void checkFtp(const FtpDefinition& d) {
    const ServerDefinition definition{ftpDefinitionText(d)};
    check(definition.isFtp());
    const std::array<std::pair<const char*, const std::string*>, 8> values = {{
        {"url", &d.url},
        {"port", &d.port},
        {"host", &d.host},
        {"login", &d.login},
        {"pass", &d.pass},
        {"dir", &d.dir},
        {"notfound", &d.notfound},
        {"startdirr", &d.startdirr},
    }};
    bool clean = true;
    for (const auto& [key, value] : values) {
        clean = clean && plain(*value);
    }
    if (clean) {
        for (const auto& [key, value] : values) {
            check(definition.field(key) == *value);
        }
        check(definition.field("passive") == (d.passive ? "y" : "n"));
        check(!definition.isHtml());
    }
    const std::string refusal =
        ftpSaveRefusal(ambrel::fuzz::scratchFolder(), d.host, d, FtpDialogKind::Add);
    check(refusal.empty() ==
          (d.host.find('.') == std::string::npos && !d.url.empty() && !d.port.empty() &&
           !d.host.empty() && !d.login.empty() && !d.notfound.empty()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The input as a definition file.
    const ServerDefinition file{std::string(input)};
    (void)file.isFtp();
    (void)file.isHtml();
    checkRows(input);
    checkRows(file.field("topost"));
    const HtmlDefinition read = readHtmlDefinition(file);
    checkHtml(read);

    // The input as the dialogs' values: seven fields, then rows "name \x02 value \x02 ...".
    const auto parts = ambrel::fuzz::fields(input, 8);
    HtmlDefinition html{parts[0], parts[1], parts[2], parts[3], parts[4], {}, parts[5], parts[6]};
    const auto cells = ambrel::fuzz::fields(parts[7], 32, '\x02');
    for (std::size_t i = 0; i + 1 < cells.size() && !(cells[i].empty() && cells[i + 1].empty());
         i += 2) {
        html.rows.push_back({cells[i], cells[i + 1]});
    }
    checkHtml(html);
    checkFtp(FtpDefinition{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6],
                           parts[7], !parts[7].empty() && (parts[7][0] & 1) != 0});
    return 0;
}
