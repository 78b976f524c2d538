#pragma once

#include <string>

namespace ambrel::platform {

// The folder of the help pages for a program in executableFolder, with a trailing "/": they
// are installed in share/myambrel/help beside the programs' bin/, and a build copies them to
// the same place relative to its bin/.
std::string helpFolderBeside(const std::string& executableFolder);

// The same for the running program ("" when its own path cannot be read).
std::string helpFolder();

// The address of a shipped help page, for the desktop's web browser.
std::string helpPageAddress(const std::string& page);

}  // namespace ambrel::platform
