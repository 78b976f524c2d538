#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/servers/definition.h"

namespace ambrel::servers {

// A custom-uploader file (".sxcu", JSON) could not be taken, or an API definition's file
// text is damaged. The message names the key at fault.
class ApiDefinitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How the request carries the file and the arguments.
enum class ApiBody { MultipartFormData, FormURLEncoded, Json, Binary, None };

// Name-value pairs in the order the file gives them (a header or argument may repeat).
using ApiPairs = std::vector<std::pair<std::string, std::string>>;

// What a custom-uploader file holds. The texts of Parameters, Headers, Arguments and Data
// may carry placeholders for the request ({filename}, ...); URL, ThumbnailURL, DeletionURL
// and ErrorMessage are answer templates (transfer/responsetemplate.h).
struct ApiDefinition {
    std::string name;                    // Name: a suggestion for the definition's name; may be ""
    std::string destinationType;         // DestinationType, as the file writes it
    std::string requestMethod = "POST";  // RequestMethod (or the older RequestType), upper case
    std::string requestUrl;              // RequestURL, never empty
    ApiPairs parameters;                 // Parameters: added to the address's query
    ApiPairs headers;                    // Headers
    ApiBody body = ApiBody::MultipartFormData;  // Body
    ApiPairs arguments;                         // Arguments: the form or JSON fields
    std::string fileFormName;                   // FileFormName: the field that carries the file
    std::string data;                           // Data: the body text of a JSON body
    std::string url;                            // URL: the link template
    std::string thumbnailUrl;                   // ThumbnailURL
    std::string deletionUrl;                    // DeletionURL
    std::string errorMessage;                   // ErrorMessage
    // The method of the request to the deletion address; a custom-uploader file has no such
    // key (its deletion address is opened like a page), so an import keeps GET.
    std::string deletionMethod = "GET";
    bool operator==(const ApiDefinition&) const = default;
};

// The file's "Body" word for a body kind, and back (case-insensitive); false for a word
// that names none.
std::string_view apiBodyName(ApiBody body);
bool apiBodyFromName(std::string_view name, ApiBody& body);

// The methods a request may use: GET, POST, PUT, PATCH, DELETE.
bool isApiMethod(std::string_view method);

// A custom-uploader file read whole.
struct ApiImport {
    ApiDefinition definition;
    // The top-level keys this program does not use, in the file's order (for one message
    // from the caller); their values are ignored.
    std::vector<std::string> unknownKeys;
};

// Reads a custom-uploader file's text (UTF-8, an optional byte order mark). Refuses the
// whole file, with ApiDefinitionError, when it is not a JSON object, when RequestURL is
// missing or empty, when a known key holds a value of the wrong type (texts must be
// strings; Parameters, Headers and Arguments objects whose values are strings, numbers or
// true/false), when Body names no body kind or the method is none of isApiMethod's. A
// missing Body means MultipartFormData; RequestMethod wins over RequestType.
ApiImport parseSxcu(std::string_view text);

// The definition file of an API target, in the tag format of the other kinds: one element
// per line, CR LF after each, in this order: "name", "url" (RequestURL), the marker line
// "<api>", "method", "destination", "parameters", "headers", "body", "arguments",
// "filefield", "data", "link" (URL), "thumb", "deletion", "error", "deletemethod" (the
// deletion request's method). "parameters", "headers"
// and "arguments" hold a JSON array of [name, value] pairs (the order and repeats kept).
// Every value has "&" written "&amp;", "<" "&lt;" and ">" "&gt;", so no value holds a tag
// bracket and the first-element reader (storage::getfromstrxml) gives it back whole:
// any text round-trips (bytes in a pair that are not UTF-8 are written as U+FFFD; what the
// import and the dialogs give is UTF-8).
std::string apiDefinitionText(const ApiDefinition& definition);

// The values of an API definition's file. A missing element reads as empty (the method as
// POST, the deletion method as GET, the body as MultipartFormData). Throws ApiDefinitionError when
// a pair list is not such JSON or the body or a method word is unknown.
ApiDefinition readApiDefinition(const ServerDefinition& definition);

// Why a definition cannot be used as it stands, "" when it can; the first check that fails,
// in this order: no address, an address that is not http:// or https://, a request or
// deletion method none of isApiMethod's.
std::string apiDefinitionRefusal(const ApiDefinition& definition);

}  // namespace ambrel::servers
