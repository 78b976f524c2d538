#include "core/servers/htmlform.h"

#include "core/storage/textfile.h"

namespace ambrel::servers {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr const char* kPictureKey = "@i@";

std::string element(const std::string& key, const std::string& value) {
    return "<" + key + ">" + value + "</" + key + ">\r\n";
}

// An empty picture field names no row: a row whose name is still empty stays a text field.
bool isPictureRow(const FormRow& row, const std::string& pictureField) {
    return !pictureField.empty() && row.name == pictureField;
}

}  // namespace

std::vector<FormRow> topostRows(std::string_view topost) {
    std::vector<FormRow> rows;
    std::size_t from = 0;
    while (true) {
        const std::size_t open = topost.find('<', from);
        const std::size_t close = open == npos ? npos : topost.find('>', open + 1);
        if (close == npos) {
            return rows;
        }
        const std::size_t next = topost.find('<', close + 1);
        FormRow row{std::string(topost.substr(open + 1, close - open - 1)),
                    std::string(topost.substr(close + 1, next == npos ? npos : next - close - 1))};
        if (row.name == kPictureKey) {
            row = FormRow{std::move(row.value), {}};
        }
        rows.push_back(std::move(row));
        const std::size_t closingTag = next == npos ? npos : topost.find("</", next);
        if (closingTag == npos) {
            return rows;
        }
        from = closingTag + 1;
    }
}

HtmlDefinition readHtmlDefinition(const ServerDefinition& d) {
    HtmlDefinition h;
    h.analyzeurl = d.field("analyzeurl");
    h.url = d.field("url");
    h.burl = d.field("burl");
    h.cuturl = d.field("cuturl");
    h.pictureField = d.field(kPictureKey);
    h.rows = topostRows(d.field("topost"));
    h.beginpost = d.field("beginpost");
    h.endpost = d.field("endpost");
    return h;
}

std::string htmlDefinitionText(const HtmlDefinition& d) {
    std::string text = element("analyzeurl", d.analyzeurl) + element("url", d.url) +
                       element("burl", d.burl) + element("cuturl", d.cuturl) +
                       "<html>\r\n<topost>\r\n";
    for (const FormRow& row : d.rows) {
        text += isPictureRow(row, d.pictureField) ? element(kPictureKey, row.name)
                                                  : element(row.name, row.value);
    }
    text += "</topost>\r\n<parse>\r\n" + element("beginpost", d.beginpost) +
            element("endpost", d.endpost) + "</parse>\r\n";
    return text;
}

std::string htmlSaveRefusal(const std::string& programFolder, const std::string& name,
                            const HtmlDefinition& values, FormDialogKind kind) {
    if (name.find('.') != std::string::npos) {
        return "No dots please";
    }
    if (kind == FormDialogKind::Add && storage::fileExists(definitionPath(programFolder, name))) {
        return "This name is already in use";
    }
    if (values.url.empty()) {
        return "Enter a POST url";
    }
    if (values.rows.empty()) {
        return "You need to enter post datas";
    }
    if (name.empty()) {
        return "Enter a name for the output";
    }
    return {};
}

}  // namespace ambrel::servers
