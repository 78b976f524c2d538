// libFuzzer target: the native-messaging host on any bytes, as one request and as the
// stream the browser writes. Every answer is one JSON object in one frame, a text is handed
// over only when it is one non-empty line, and the stream ends where its framing says.
// Built with -DAMBREL_FUZZ=ON and clang.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/integration/browserhost.h"
#include "core/integration/contextmenu.h"
#include "core/integration/handover.h"
#include "core/platform/registry.h"
#include "fuzzsupport.h"

namespace {

using ambrel::fuzz::check;
using nlohmann::json;
using namespace ambrel::integration;

ambrel::platform::RegistryStore& registry() {
    static ambrel::platform::RegistryStore store = [] {
        ambrel::platform::RegistryStore s(ambrel::fuzz::scratchFolder() + "registry.reg");
        check(s.createKey(contextMenuKey(kContextMenuEntries[0])));
        check(s.createKey(contextMenuKey(kContextMenuEntries[2])));
        return s;
    }();
    return store;
}

// The text a request hands over: a "handover" request's "text", when it is one non-empty
// line.
std::optional<std::string> handOverText(const std::string& request) {
    const json message = json::parse(request, nullptr, false);
    if (!message.is_object() || message.value("request", json()) != "handover" ||
        !message.value("text", json()).is_string()) {
        return std::nullopt;
    }
    const std::string text = message["text"].get<std::string>();
    if (text.empty() || !isOneLineHandOver(text)) {
        return std::nullopt;
    }
    return text;
}

// Checks one answer; the texts handed over for it are in `sent`.
void checkAnswer(const std::string& request, const std::string& answer,
                 const std::vector<std::string>& sent) {
    const json parsed = json::parse(answer, nullptr, false);
    check(!parsed.is_discarded() && parsed.is_object() && parsed.size() == 1);
    check(parsed.contains("error") || parsed.contains("entries") || parsed.contains("ok"));
    if (parsed.contains("entries")) {
        check(parsed["entries"].size() == 2);
    }
    const std::optional<std::string> text = handOverText(request);
    check(sent.size() == (text ? 1U : 0U));
    if (text) {
        // The sender refuses texts starting with "x", and its word is the answer.
        check(sent[0] == *text && parsed.contains((*text)[0] == 'x' ? "error" : "ok"));
    } else {
        check(!parsed.contains("ok"));
    }
}

std::optional<std::string> refuseX(std::vector<std::string>& sent, const std::string& text) {
    sent.push_back(text);
    return text[0] == 'x' ? std::optional<std::string>("refused") : std::nullopt;
}

int memoryFile(const std::string& bytes) {
    const int fd = ::memfd_create("ambrel-fuzz", MFD_CLOEXEC);
    check(fd >= 0);
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    check(::lseek(fd, 0, SEEK_SET) == 0);
    return fd;
}

std::string contents(int fd) {
    std::string bytes;
    check(::lseek(fd, 0, SEEK_SET) == 0);
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::uint32_t lengthAt(std::string_view bytes) {
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data(), sizeof length);
    return length;
}

void checkStream(const std::string& input) {
    std::vector<std::string> sent;
    const int in = memoryFile(input);
    const int out = memoryFile("");
    std::string why;
    const bool clean = serveBrowser(
        in, out, registry(), [&sent](const std::string& text) { return refuseX(sent, text); }, why);
    const std::string written = contents(out);
    ::close(in);
    ::close(out);

    // Walks the input's frames beside the answers' frames.
    std::string_view request(input);
    std::string_view answers(written);
    std::size_t handedOver = 0;
    const auto nextAnswer = [&answers] {
        check(answers.size() >= 4 && answers.size() - 4 >= lengthAt(answers));
        const std::string answer(answers.substr(4, lengthAt(answers)));
        answers.remove_prefix(4 + answer.size());
        return answer;
    };
    for (;;) {
        if (request.empty()) {
            check(clean && answers.empty());
            break;
        }
        const std::uint32_t length = request.size() < 4 ? 0 : lengthAt(request);
        if (length > kBrowserMessageMax) {
            check(!clean && json::parse(nextAnswer()).contains("error") && answers.empty());
            break;
        }
        if (request.size() < 4 || request.size() - 4 < length) {
            check(!clean && !why.empty() && answers.empty());
            break;
        }
        const std::string body(request.substr(4, length));
        request.remove_prefix(4 + length);
        std::vector<std::string> mine;
        if (handOverText(body)) {
            check(handedOver < sent.size());
            mine.push_back(sent[handedOver++]);
        }
        checkAnswer(body, nextAnswer(), mine);
    }
    check(handedOver == sent.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> sent;
    const std::string answer = answerBrowserRequest(
        input, registry(), [&sent](const std::string& text) { return refuseX(sent, text); });
    checkAnswer(input, answer, sent);
    checkStream(input);
    return 0;
}
