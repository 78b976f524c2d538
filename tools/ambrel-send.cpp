// ambrel-send: hands a text to the running My Ambrel, as the browser's context-menu entries
// do. Without a marker the address is added to the target group; "@" in front copies it,
// "$" copies it between the prepend and append texts. Started by a web browser it is the
// host of the browser extension's context-menu entries.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/integration/browserhost.h"
#include "core/integration/channel.h"
#include "core/integration/handover.h"
#include "core/integration/instance.h"
#include "core/platform/datafolder.h"
#include "core/platform/registry.h"
#include "core/storage/text.h"

namespace {

using ambrel::integration::MessageKind;
using ambrel::storage::hexDigitValue;

const char* const kUsage =
    "usage: ambrel-send [--exe NAME] [--home DIR] TEXT\n"
    "       ambrel-send [--exe NAME] [--home DIR] --print-clipboard\n"
    "       ambrel-send [--exe NAME] [--home DIR] --native-host\n"
    "  TEXT               an address, \"@\" + address (copy) or \"$\" + address (copy wrapped);\n"
    "                     an \"ambrel:\" link from a browser page is decoded first.\n"
    "                     A text longer than 254 bytes, or holding a line break or a NUL\n"
    "                     character, is refused.\n"
    "  --print-clipboard  print the running copy's clipboard text\n"
    "  --native-host      answer the browser extension on standard input and output\n"
    "                     (browsers start it so by themselves; --exe and --home may come\n"
    "                     before the browser's own arguments)\n"
    "  --exe NAME         the program to reach (default myambrel)\n"
    "  --home DIR         the data folder: reach the copy that keeps its lists there, or\n"
    "                     start the program on it (default: $AMBREL_HOME, else the\n"
    "                     folder the program itself would choose)\n";

constexpr int kTimeoutMs = 10000;

// "ambrel:" + the percent-encoded text, as a browser page hands it to the desktop.
std::string fromSchemeLink(const std::string& link) {
    std::string text;
    for (std::size_t i = 7; i < link.size(); ++i) {
        if (link[i] == '%' && i + 2 < link.size() && hexDigitValue(link[i + 1]) >= 0 &&
            hexDigitValue(link[i + 2]) >= 0) {
            text += static_cast<char>(hexDigitValue(link[i + 1]) * 16 + hexDigitValue(link[i + 2]));
            i += 2;
        } else {
            text += link[i];
        }
    }
    return text;
}

// Browsers start a native-messaging host with the caller's origin: Chromium passes
// "chrome-extension://ID/", Firefox the host manifest's path and the extension's id.
bool startedByBrowser(const std::vector<std::string_view>& args) {
    if (!args.empty() && args[0].starts_with("chrome-extension://")) {
        return true;
    }
    return args.size() == 2 && args[1] == ambrel::integration::kFirefoxExtensionId;
}

std::string ownFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return {};
    }
    const std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

// With no copy running, the program installed beside this tool starts with the text as its
// argument, as the context-menu entries start it, on the data folder chosen here: the one
// this tool was told (--home, $AMBREL_HOME) or would find as the program does. A browser
// starts its host with the environment of the browser's own start, so the folder is named
// on the program's command line rather than left to its environment. The program gets a
// session of its own and none of the browser's pipes: the browser ends the host once it has
// answered.
std::optional<std::string> startProgram(const std::string& exe, const std::string& dataFolder,
                                        const std::string& text) {
    const std::string program = ownFolder() + exe;
    if (exe.find('/') != std::string::npos || ::access(program.c_str(), X_OK) != 0) {
        return exe + " is not running and cannot be started from " + program;
    }
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&files);
    for (int fd : {0, 1, 2}) {
        posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // The started copy must be the one of the folder this hand-over was meant for.
    std::string arg0 = program;
    std::string homeOption = "--home";
    std::string home = dataFolder;
    std::string arg1 = text;
    char* const args[] = {arg0.data(), homeOption.data(), home.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &files, &attributes, args, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        return "cannot start " + program + ": " + std::strerror(rc);
    }
    return std::nullopt;
}

int serveBrowser(const std::string& exe, const std::string& folder) {
    ambrel::platform::RegistryStore registry(ambrel::platform::RegistryStore::defaultFile());
    // The host has refused a text that does not fit before it gets here.
    const auto send = [&](const std::string& text) -> std::optional<std::string> {
        const std::string channel = ambrel::integration::runningCopyChannel(
            registry, ambrel::integration::copyName(exe, folder));
        if (!channel.empty() && ambrel::integration::sendToRunningCopy(
                                    channel, MessageKind::NewDownload, text, kTimeoutMs)) {
            return std::nullopt;
        }
        return startProgram(exe, folder, text);
    };
    std::string why;
    if (!ambrel::integration::serveBrowser(STDIN_FILENO, STDOUT_FILENO, registry, send, why)) {
        std::fprintf(stderr, "ambrel-send: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string exe = "myambrel";
    std::optional<std::string> home;
    std::optional<std::string> text;
    bool printClipboard = false;
    // --exe and --home may come first in any start, a browser's included: a host manifest
    // names no arguments, but it may name a script that adds them.
    int first = 1;
    for (; first + 1 < argc; first += 2) {
        const std::string_view arg = argv[first];
        if (arg == "--exe") {
            exe = argv[first + 1];
        } else if (arg == "--home") {
            home = argv[first + 1];
        } else {
            break;
        }
    }
    const bool byBrowser = startedByBrowser({argv + first, argv + argc});
    bool nativeHost = byBrowser;
    for (int i = first; i < argc && !byBrowser; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--exe" || arg == "--home") && i + 1 < argc) {
            (arg == "--exe" ? exe : home.emplace()) = argv[++i];
        } else if (arg == "--print-clipboard") {
            printClipboard = true;
        } else if (arg == "--native-host") {
            nativeHost = true;
        } else if (arg == "--help" || arg == "-h" || text || arg == "--exe" || arg == "--home") {
            std::fputs(kUsage, stderr);
            return 2;
        } else {
            text = arg;
        }
    }
    // The copy to reach is the one of this data folder, chosen as the program chooses it.
    const std::string dataFolder = ambrel::platform::resolveDataFolder(home, ownFolder());
    if (nativeHost && !text && !printClipboard) {
        try {
            return serveBrowser(exe, dataFolder);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ambrel-send: %s\n", e.what());
            return 1;
        }
    }
    if (nativeHost || printClipboard == text.has_value()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::string sent;
    if (text) {
        sent = text->starts_with("ambrel:") ? fromSchemeLink(*text) : *text;
        // The running copy would refuse it too; saying so here tells the sender.
        if (!ambrel::integration::isOneLineHandOver(sent)) {
            std::fputs(
                "ambrel-send: refused: the text holds a line break or a NUL character, which "
                "would write more than one line into the list; nothing was sent\n",
                stderr);
            return 1;
        }
        if (!ambrel::integration::fitsHandOver(sent)) {
            std::fprintf(stderr, "ambrel-send: refused: %s\n",
                         ambrel::integration::tooLongHandOver(sent.size()).c_str());
            return 1;
        }
    }

    try {
        ambrel::platform::RegistryStore registry(ambrel::platform::RegistryStore::defaultFile());
        const std::string channel = ambrel::integration::runningCopyChannel(
            registry, ambrel::integration::copyName(exe, dataFolder));
        // A link clicked in a browser page has nobody to tell that no copy runs: it starts
        // the program instead, as the browser's context-menu entries do.
        const bool clicked = text && text->starts_with("ambrel:");
        const auto startInstead = [&] {
            const std::optional<std::string> refused = startProgram(exe, dataFolder, sent);
            if (refused) {
                std::fprintf(stderr, "ambrel-send: %s\n", refused->c_str());
            }
            return refused ? 1 : 0;
        };
        if (channel.empty()) {
            if (clicked) {
                return startInstead();
            }
            std::fprintf(stderr, "ambrel-send: %s is not running on %s\n", exe.c_str(),
                         dataFolder.c_str());
            return 1;
        }
        const ambrel::integration::SendResult result = ambrel::integration::sendMessage(
            channel, printClipboard ? MessageKind::ReadClipboard : MessageKind::NewDownload, sent,
            kTimeoutMs);
        using ambrel::integration::SendOutcome;
        // A copy that refused the text would refuse it again from a new start.
        if (clicked && result.outcome != SendOutcome::Answered &&
            result.outcome != SendOutcome::Refused) {
            return startInstead();
        }
        // Only a channel nobody listens on means the program is not running.
        if (result.outcome != SendOutcome::Answered) {
            const char* why = result.outcome == SendOutcome::NotRunning ? "is not running"
                              : result.outcome == SendOutcome::Refused  ? "refused the text"
                                                                        : "did not answer in time";
            std::fprintf(stderr, "ambrel-send: %s %s (%s)\n", exe.c_str(), why, channel.c_str());
            return 1;
        }
        if (printClipboard) {
            std::fwrite(result.answer.data(), 1, result.answer.size(), stdout);
            std::fputc('\n', stdout);
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ambrel-send: %s\n", e.what());
        return 1;
    }
}
