#include "core/app/importuploader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "core/servers/apiform.h"
#include "core/servers/definition.h"
#include "core/servers/definitionsecrets.h"
#include "core/storage/textfile.h"

namespace ambrel::app {

namespace {

// Far above any real uploader file (a few hundred bytes); a bigger file is something else,
// and is not read into memory whole to find that out.
constexpr std::uintmax_t kLargestUploaderFile = std::uintmax_t{1024} * 1024;

bool unfitForName(char c) {
    return c == '.' || c == '/' || c == '\\' || std::iscntrl(static_cast<unsigned char>(c)) != 0;
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

bool isUploaderFile(const std::string& path) {
    return path.size() > 5 && lower(path.substr(path.size() - 5)) == ".sxcu";
}

std::string uploaderFileArgument(const std::vector<std::string>& commandLine) {
    for (std::size_t i = 1; i < commandLine.size(); ++i) {
        if (commandLine[i] == "--home" || commandLine[i] == "--screenshot") {
            ++i;
        } else if (isUploaderFile(commandLine[i])) {
            return commandLine[i];
        }
    }
    return {};
}

std::string definitionNameRefusal(const std::string& name) {
    if (name.empty()) {
        return "Enter a name for the upload";
    }
    if (name.find('.') != std::string::npos) {
        return "No dots please";
    }
    if (name.find_first_of("/\\") != std::string::npos) {
        return "A name cannot hold \"/\" or \"\\\"";
    }
    if (std::any_of(name.begin(), name.end(), unfitForName)) {
        return "A name cannot hold control characters";
    }
    return {};
}

std::string uploaderName(const std::string& fileName, const std::string& path) {
    std::string name = fileName;
    if (name.empty()) {
        name = std::filesystem::path(path).stem().string();
    }
    std::replace_if(name.begin(), name.end(), unfitForName, '-');
    // Trimmed so that "i.example.com" gives "i-example-com" and " " gives the fallback.
    const auto kept = [](char c) { return c != ' ' && c != '-'; };
    const auto first = std::find_if(name.begin(), name.end(), kept);
    const auto last = std::find_if(name.rbegin(), name.rend(), kept).base();
    name = first < last ? std::string(first, last) : std::string();
    return name.empty() ? "uploader" : name;
}

UploaderImport importUploader(const std::string& programFolder, const std::string& sxcuPath,
                              const std::string& name, platform::Ui& ui,
                              servers::UploadSettingsList& list, servers::SecretKeeper* keeper) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(sxcuPath, ec);
    if (!ec && size > kLargestUploaderFile) {
        throw servers::ApiDefinitionError("This is not a custom uploader file: " + sxcuPath +
                                          " is " + std::to_string(size) + " bytes long.");
    }
    servers::ApiImport file = servers::parseSxcu(storage::readBytes(sxcuPath));
    servers::ApiDefinition& definition = file.definition;
    if (const std::string refusal = servers::apiDefinitionRefusal(definition); !refusal.empty()) {
        throw servers::ApiDefinitionError(refusal + " (\"RequestURL\" is \"" +
                                          definition.requestUrl + "\").");
    }
    UploaderImport result;
    result.unknownKeys = std::move(file.unknownKeys);
    result.name = name.empty() ? uploaderName(definition.name, sxcuPath) : name;
    if (const std::string refusal = definitionNameRefusal(result.name); !refusal.empty()) {
        throw servers::ApiDefinitionError(refusal + ": \"" + result.name + "\"");
    }
    definition.name = result.name;

    if (storage::fileExists(servers::definitionPath(programFolder, result.name)) &&
        !ui.askYesNo("An upload called \"" + result.name + "\" exists already. Replace it?",
                     "Import uploader")) {
        return result;
    }
    if (keeper != nullptr) {
        servers::writeDefinition(programFolder, result.name, servers::apiDefinitionText(definition),
                                 *keeper);
    } else {
        servers::writeDefinition(programFolder, result.name,
                                 servers::apiDefinitionText(definition));
    }
    result.written = true;
    list.add(programFolder, result.name);
    return result;
}

std::string uploaderImportMessage(const UploaderImport& result) {
    std::string text = result.written
                           ? "The upload \"" + result.name + "\" was added to the upload settings."
                           : "The upload \"" + result.name + "\" was kept as it was.";
    if (!result.unknownKeys.empty()) {
        text += "\n\nThese keys of the file are not used and were left out:";
        for (std::size_t i = 0; i < result.unknownKeys.size(); ++i) {
            text += (i == 0 ? " \"" : ", \"") + result.unknownKeys[i] + "\"";
        }
        text += ".";
    }
    return text;
}

}  // namespace ambrel::app
