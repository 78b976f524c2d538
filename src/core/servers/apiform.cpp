#include "core/servers/apiform.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>

#include "core/storage/tagfile.h"
#include "core/storage/text.h"

namespace ambrel::servers {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<std::pair<ApiBody, std::string_view>, 5> bodyNames = {{
    {ApiBody::MultipartFormData, "MultipartFormData"},
    {ApiBody::FormURLEncoded, "FormURLEncoded"},
    {ApiBody::Json, "JSON"},
    {ApiBody::Binary, "Binary"},
    {ApiBody::None, "None"},
}};

bool sameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string notText(const std::string& key) {
    return "The value of \"" + key + "\" is not a text.";
}

std::string notTextIn(const std::string& name, const std::string& key) {
    return notText(name + "\" in \"" + key);
}

std::string text(const Json& value, const std::string& key) {
    if (!value.is_string()) {
        throw ApiDefinitionError(notText(key));
    }
    return value.get<std::string>();
}

ApiPairs pairs(const Json& value, const std::string& key) {
    if (value.is_null()) {
        return {};
    }
    if (!value.is_object()) {
        throw ApiDefinitionError("The value of \"" + key + "\" is not a list of names and values.");
    }
    ApiPairs out;
    for (const auto& [name, item] : value.items()) {
        if (item.is_string()) {
            out.emplace_back(name, item.get<std::string>());
        } else if (item.is_number() || item.is_boolean()) {
            out.emplace_back(name, item.dump());
        } else {
            throw ApiDefinitionError(notTextIn(name, key));
        }
    }
    return out;
}

std::string method(const std::string& value, const std::string& key) {
    std::string word = upper(value);
    if (!isApiMethod(word)) {
        throw ApiDefinitionError("\"" + key + "\" names no request method: \"" + value + "\".");
    }
    return word;
}

ApiBody body(const std::string& value, const std::string& key) {
    ApiBody kind{};
    if (!apiBodyFromName(value, kind)) {
        throw ApiDefinitionError("\"" + key + "\" names no body kind: \"" + value + "\".");
    }
    return kind;
}

// Tag values: the three characters the tag reader or the unescaping could take for
// something else.
std::string escaped(std::string_view value) {
    return storage::escapeMarkup(value, false);
}

std::string unescaped(std::string_view value) {
    return storage::unescapeMarkup(value);
}

std::string element(const std::string& key, std::string_view value) {
    return "<" + key + ">" + escaped(value) + "</" + key + ">\r\n";
}

std::string pairsText(const ApiPairs& list) {
    Json array = Json::array();
    for (const auto& [name, value] : list) {
        array.push_back(Json::array({name, value}));
    }
    // Replaced, not refused: a definition's texts come from JSON or the dialogs, and a stray
    // byte must not make the whole definition unwritable.
    return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

ApiPairs pairsFromText(const std::string& textValue, const std::string& key) {
    if (textValue.empty()) {
        return {};
    }
    const Json array = Json::parse(textValue, nullptr, false);
    if (!array.is_array()) {
        throw ApiDefinitionError("The definition's \"" + key + "\" is damaged.");
    }
    ApiPairs out;
    for (const Json& item : array) {
        if (!item.is_array() || item.size() != 2 || !item[0].is_string() || !item[1].is_string()) {
            throw ApiDefinitionError("The definition's \"" + key + "\" is damaged.");
        }
        out.emplace_back(item[0].get<std::string>(), item[1].get<std::string>());
    }
    return out;
}

}  // namespace

std::string_view apiBodyName(ApiBody kind) {
    for (const auto& [k, name] : bodyNames) {
        if (k == kind) {
            return name;
        }
    }
    return {};
}

bool apiBodyFromName(std::string_view name, ApiBody& kind) {
    for (const auto& [k, word] : bodyNames) {
        if (sameLetters(word, name)) {
            kind = k;
            return true;
        }
    }
    return false;
}

bool isApiMethod(std::string_view word) {
    static constexpr std::array<std::string_view, 5> methods = {"GET", "POST", "PUT", "PATCH",
                                                                "DELETE"};
    return std::find(methods.begin(), methods.end(), word) != methods.end();
}

ApiImport parseSxcu(std::string_view fileText) {
    if (fileText.starts_with("\xEF\xBB\xBF")) {
        fileText.remove_prefix(3);
    }
    const Json root = Json::parse(fileText.begin(), fileText.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        throw ApiDefinitionError("This is not a custom uploader file: it holds no JSON object.");
    }
    ApiImport out;
    ApiDefinition& d = out.definition;
    bool methodGiven = false;
    std::string olderMethod;
    for (const auto& [key, value] : root.items()) {
        if (key == "Version") {
            // Says which program version wrote the file; nothing here depends on it.
        } else if (key == "Name") {
            d.name = text(value, key);
        } else if (key == "DestinationType") {
            d.destinationType = text(value, key);
        } else if (key == "RequestMethod") {
            d.requestMethod = method(text(value, key), key);
            methodGiven = true;
        } else if (key == "RequestType") {
            olderMethod = method(text(value, key), key);
        } else if (key == "RequestURL") {
            d.requestUrl = text(value, key);
        } else if (key == "Parameters") {
            d.parameters = pairs(value, key);
        } else if (key == "Headers") {
            d.headers = pairs(value, key);
        } else if (key == "Body") {
            d.body = body(text(value, key), key);
        } else if (key == "Arguments") {
            d.arguments = pairs(value, key);
        } else if (key == "FileFormName") {
            d.fileFormName = text(value, key);
        } else if (key == "Data") {
            d.data = text(value, key);
        } else if (key == "URL") {
            d.url = text(value, key);
        } else if (key == "ThumbnailURL") {
            d.thumbnailUrl = text(value, key);
        } else if (key == "DeletionURL") {
            d.deletionUrl = text(value, key);
        } else if (key == "ErrorMessage") {
            d.errorMessage = text(value, key);
        } else {
            out.unknownKeys.push_back(key);
        }
    }
    if (!methodGiven && !olderMethod.empty()) {
        d.requestMethod = olderMethod;
    }
    if (d.requestUrl.empty()) {
        throw ApiDefinitionError("The custom uploader file gives no \"RequestURL\".");
    }
    return out;
}

std::string apiDefinitionText(const ApiDefinition& d) {
    return element("name", d.name) + element("url", d.requestUrl) + "<api>\r\n" +
           element("method", d.requestMethod) + element("destination", d.destinationType) +
           element("parameters", pairsText(d.parameters)) +
           element("headers", pairsText(d.headers)) + element("body", apiBodyName(d.body)) +
           element("arguments", pairsText(d.arguments)) + element("filefield", d.fileFormName) +
           element("data", d.data) + element("link", d.url) + element("thumb", d.thumbnailUrl) +
           element("deletion", d.deletionUrl) + element("error", d.errorMessage) +
           element("deletemethod", d.deletionMethod);
}

ApiDefinition readApiDefinition(const ServerDefinition& definition) {
    const auto value = [&](const std::string& key) { return unescaped(definition.field(key)); };
    ApiDefinition d;
    d.name = value("name");
    d.requestUrl = value("url");
    if (const std::string word = value("method"); !word.empty()) {
        d.requestMethod = method(word, "method");
    }
    d.destinationType = value("destination");
    d.parameters = pairsFromText(value("parameters"), "parameters");
    d.headers = pairsFromText(value("headers"), "headers");
    if (const std::string word = value("body"); !word.empty()) {
        d.body = body(word, "body");
    }
    d.arguments = pairsFromText(value("arguments"), "arguments");
    d.fileFormName = value("filefield");
    d.data = value("data");
    d.url = value("link");
    d.thumbnailUrl = value("thumb");
    d.deletionUrl = value("deletion");
    d.errorMessage = value("error");
    if (const std::string word = value("deletemethod"); !word.empty()) {
        d.deletionMethod = method(word, "deletemethod");
    }
    return d;
}

std::string apiDefinitionRefusal(const ApiDefinition& d) {
    if (d.requestUrl.empty()) {
        return "Enter the address the request goes to";
    }
    const std::string_view address = d.requestUrl;
    if (!sameLetters(address.substr(0, 7), "http://") &&
        !sameLetters(address.substr(0, 8), "https://")) {
        return "The request address must begin with http:// or https://";
    }
    if (!isApiMethod(d.requestMethod)) {
        return "Unknown request method: \"" + d.requestMethod + "\"";
    }
    if (!isApiMethod(d.deletionMethod)) {
        return "Unknown deletion method: \"" + d.deletionMethod + "\"";
    }
    return {};
}

}  // namespace ambrel::servers
