/*
 * Serves the browser extension. serveBrowser reads length-prefixed requests from one descriptor
 * and writes each answer to another, and answerBrowserRequest parses one request as JSON and
 * dispatches it. An "entries" request reloads the store and lists the context-menu entries whose
 * keys exist. A "handover" request checks the text and passes it to the sender. Every answer, each
 * error included, is a JSON object written by serialized().
 */
#include "core/integration/browserhost.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/integration/contextmenu.h"
#include "core/integration/handover.h"
#include "core/storage/textfile.h"

namespace ambrel::integration {

namespace {

using nlohmann::json;

// Texts from outside (a file name in an error) may not be UTF-8; they must not stop the
// answer.
std::string serialized(const json& answer) {
    // An indent of -1 gives one compact line. The replace handler turns invalid UTF-8 into U+FFFD
    // instead of throwing.
    return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string errorAnswer(const std::string& why) {
    return serialized(json{{"error", why}});
}

// A store that cannot be reloaded yields an error answer rather than a list from an old view.
// Entries keep the kContextMenuEntries order and appear only when their key exists.
std::string entriesAnswer(platform::RegistryStore& registry) {
    try {
        registry.reload();
    } catch (const storage::IoError& e) {
        return errorAnswer(std::string("the settings store cannot be read: ") + e.what());
    }
    json entries = json::array();
    for (const ContextMenuEntry& entry : kContextMenuEntries) {
        if (registry.keyExists(contextMenuKey(entry))) {
            entries.push_back({{"title", entry.keyName}, {"marker", entry.marker}});
        }
    }
    return serialized(json{{"entries", entries}});
}

// Each refusal returns at once, so the sender only ever sees a non-empty, one-line text within
// kHandOverTextMax. A missing text arrives as null and fails the first check.
std::string handOverAnswer(const json& text, const HandOverSender& send) {
    if (!text.is_string()) {
        return errorAnswer("a hand-over needs its \"text\"");
    }
    const auto& value = text.get_ref<const std::string&>();
    if (value.empty()) {
        return errorAnswer("the hand-over text is empty");
    }
    if (!isOneLineHandOver(value)) {
        return errorAnswer("a hand-over text is one line");
    }
    if (!fitsHandOver(value)) {
        return errorAnswer(tooLongHandOver(value.size()));
    }
    // The sender returns nullopt when it took the text; any string it returns becomes the error
    // answer.
    if (const std::optional<std::string> refused = send(value)) {
        return errorAnswer(*refused);
    }
    return serialized(json{{"ok", true}});
}

// Reads exactly size bytes. False at the end of the stream or on an error; `got` says how
// many bytes came.
bool readFull(int fd, char* data, std::size_t size, std::size_t& got) {
    // A read cut short by a signal is retried. An end of stream (0) or another error stops the
    // loop, with got already counting the bytes that came; serveBrowser uses that count to tell a
    // clean close from a cut header.
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Resumes after partial writes and retries after a signal; a write of 0 or an error gives false.
bool writeFull(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeMessage(int fd, const std::string& text) {
    // The length is sent in the machine's byte order by copying the uint32's bytes, which is how
    // serveBrowser reads it back.
    const auto length = static_cast<std::uint32_t>(text.size());
    char header[sizeof length];
    std::memcpy(header, &length, sizeof length);
    return writeFull(fd, header, sizeof header) && writeFull(fd, text.data(), text.size());
}

}  // namespace

std::string answerBrowserRequest(const std::string& request, platform::RegistryStore& registry,
                                 const HandOverSender& send) {
    // The parser is not recursive and checks the UTF-8 of every string, so no input can
    // exhaust the stack or put broken text into an answer.
    const json message = json::parse(request, nullptr, false);
    // With exceptions turned off, parse returns a discarded value instead of throwing on bad
    // input.
    if (message.is_discarded()) {
        return errorAnswer("malformed message: not JSON");
    }
    // get_ref below relies on this check, since it throws for any type other than a string.
    if (!message.is_object() || !message.contains("request") || !message["request"].is_string()) {
        return errorAnswer("malformed message: an object with a \"request\" is expected");
    }
    const auto& kind = message["request"].get_ref<const std::string&>();
    if (kind == "entries") {
        return entriesAnswer(registry);
    }
    if (kind == "handover") {
        return handOverAnswer(message.contains("text") ? message["text"] : json(), send);
    }
    return errorAnswer("unknown request");
}

bool serveBrowser(int in, int out, platform::RegistryStore& registry, const HandOverSender& send,
                  std::string& why) {
    // Each turn handles one message: a 4-byte length, then the body, then the answer.
    for (;;) {
        std::uint32_t length = 0;
        char header[sizeof length];
        std::size_t got = 0;
        if (!readFull(in, header, sizeof header, got)) {
            if (got == 0) {
                return true;  // the browser closed the stream between messages
            }
            why = "message cut short in its length";
            return false;
        }
        std::memcpy(&length, header, sizeof length);
        // The length is checked before a buffer is sized from it, so no buffer grows past
        // kBrowserMessageMax. For example, 70000 > 65536 is refused.
        if (length > kBrowserMessageMax) {
            why = "message of " + std::to_string(length) + " bytes refused (at most " +
                  std::to_string(kBrowserMessageMax) + ")";
            // The refusal is sent without checking the write, since serving ends either way.
            writeMessage(out, errorAnswer(why));
            return false;
        }
        // The buffer is zero-filled to the announced size and then filled by readFull. A length of
        // 0 gives an empty request, which fails to parse and is answered as malformed.
        std::string request(length, '\0');
        if (!readFull(in, request.data(), request.size(), got)) {
            why = "message cut short: " + std::to_string(got) + " of " + std::to_string(length) +
                  " bytes";
            return false;
        }
        if (!writeMessage(out, answerBrowserRequest(request, registry, send))) {
            why = std::string("cannot answer the browser: ") + std::strerror(errno);
            return false;
        }
    }
}

}  // namespace ambrel::integration
