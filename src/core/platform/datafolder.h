#pragma once

#include <optional>
#include <string>

namespace ambrel::platform {

// The folder that holds the options, the lists and the working folders, with a trailing
// "/". Chosen in this order: the --home argument, $AMBREL_HOME, the executable's folder when
// it is writable and holds "listing/", else $XDG_DATA_HOME/myambrel/ (~/.local/share).
std::string resolveDataFolder(const std::optional<std::string>& homeArgument,
                              const std::string& executableFolder);

// Creates what is missing of the layout: listing/, upfiles/, temp/, wall/, down/, conv/, the
// three pages the browser context-menu entries run and the start page. Throws
// storage::IoError.
void ensureDataLayout(const std::string& dataFolder);
// The rest of the layout a program start makes: the empty main list listing/default.fifi
// when it is missing, so that the first link handed over has its list. Throws
// storage::IoError.
void ensureMainList(const std::string& dataFolder);

// The start page of this data folder: what the program is, what its terse buttons do and
// where its data lives.
std::string startPage(const std::string& dataFolder);

// The page a browser context-menu entry runs; marker is "", "@" or "$".
std::string handOverPage(const std::string& marker);

}  // namespace ambrel::platform
