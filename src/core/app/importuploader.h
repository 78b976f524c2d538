#pragma once

#include <string>
#include <vector>

#include "core/platform/ui.h"
#include "core/servers/uploadsettings.h"

namespace ambrel::servers {
class SecretKeeper;
}

namespace ambrel::app {

// What taking a custom-uploader file did.
struct UploaderImport {
    std::string name;      // the definition's name
    bool written = false;  // false: the person kept the definition already called so
    // The file's keys this program does not use, in the file's order; they were left out.
    std::vector<std::string> unknownKeys;
};

// Whether a path names a custom-uploader file (".sxcu", in any letter case): such a file
// handed to the program is imported, not added to a list.
bool isUploaderFile(const std::string& path);

// Why name cannot name a definition, "" when it can: it is empty, holds a "." (the list
// shows a name up to its first dot), a "/" or "\" (the file would land outside "upfiles/"),
// or a control character.
std::string definitionNameRefusal(const std::string& name);

// The custom-uploader file a start of the program was given: the first argument of
// commandLine (the program path first) that names one and is not the value of the program's
// "--home" or "--screenshot"; "" when there is none.
std::string uploaderFileArgument(const std::vector<std::string>& commandLine);

// The name a definition imported from path gets when none is asked for: the file's own
// "Name", else the file's name without its extension; characters a definition's name cannot
// hold ("." ends the name in the list, "/" and "\" would leave the folder, control
// characters) become "-". "uploader" when nothing is left.
std::string uploaderName(const std::string& fileName, const std::string& path);

// Reads the custom-uploader file at sxcuPath and writes it as the API definition called name
// (uploaderName's when name is empty), listing it in list with the current definition and the
// default kept where they are (UploadSettingsList::add). A definition of that name is only
// replaced when the person says yes.
//
// A file that cannot be taken whole is refused before anything is written: not JSON, a key of
// the wrong type, no usable request address or method (servers::ApiDefinitionError, its text
// naming the fault), a given name that is not a usable definition name (the same). Throws
// storage::IoError when the file cannot be read or the definition cannot be written, and what
// UploadSettingsList::add throws.
// With a keeper, the key headers of the definition go to the keyring as when a dialog saves.
UploaderImport importUploader(const std::string& programFolder, const std::string& sxcuPath,
                              const std::string& name, platform::Ui& ui,
                              servers::UploadSettingsList& list,
                              servers::SecretKeeper* keeper = nullptr);

// The one message that tells the person what an import did, the ignored keys included.
std::string uploaderImportMessage(const UploaderImport& result);

}  // namespace ambrel::app
