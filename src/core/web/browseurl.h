#pragma once

#include <string>

#include "core/platform/registry.h"
#include "core/platform/shell.h"

namespace ambrel::web {

// Where the external browser's command line is registered; its default value is read.
inline constexpr const char* kHtmlOpenCommandKey =
    "HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command";
// What counts as registered while the store holds no such key: the desktop's opener.
inline constexpr const char* kDefaultHtmlOpenCommand = "\"/usr/bin/xdg-open\" \"%1\"";

// Opens the address in the external browser: the program quoted first in the registered
// command line, started without a shell with the address as its one argument (the rest of
// the command line is dropped). False when no command is registered or it names no quoted
// program; nothing is reported then, nor when the program fails to start.
bool BrowseURL(platform::RegistryStore& registry, platform::Shell& shell,
               const std::string& address);

// The shipped help page of that name, as the desktop's web browser opens it.
std::string helpPage(const std::string& page);

// One help page per window with a help button; the contents page stands for the maker's site.
inline constexpr const char* kHelpContentsPage = "index.html";
inline constexpr const char* kAddPicturesHelpPage = "add-pictures.html";
inline constexpr const char* kGrabHelpPage = "grab-from-url.html";
inline constexpr const char* kPictureSelectorHelpPage = "picture-selector.html";
inline constexpr const char* kAviToGifHelpPage = "avi-to-gif.html";
inline constexpr const char* kResizeHelpPage = "resize-to-jpg.html";
inline constexpr const char* kGeneralSettingsHelpPage = "general-settings.html";
inline constexpr const char* kSftpServerHelpPage = "sftp-server.html";
inline constexpr const char* kS3BucketHelpPage = "s3-bucket.html";

}  // namespace ambrel::web
