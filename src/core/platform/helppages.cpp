/*
 * Finds the shipped help pages from the running program's own path: helpFolder reads the
 * /proc/self/exe link, helpFolderBeside joins the relative path compiled in as
 * AMBREL_HELP_FROM_BINDIR to that folder and normalises it, and helpPageAddress turns a page there
 * into a file address.
 */
#include "core/platform/helppages.h"

#include <filesystem>

#include "core/storage/text.h"

namespace fs = std::filesystem;

namespace ambrel::platform {

std::string helpFolderBeside(const std::string& executableFolder) {
    const fs::path folder =
        (fs::path(executableFolder) / AMBREL_HELP_FROM_BINDIR).lexically_normal();
    return storage::withTrailingSlash(folder.string());
}

std::string helpFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : helpFolderBeside(exe.parent_path().string());
}

std::string helpPageAddress(const std::string& page) {
    return storage::fileUri(helpFolder() + page);
}

}  // namespace ambrel::platform
