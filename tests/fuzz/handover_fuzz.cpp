// libFuzzer target: the hand-over record and the running copy's channel messages on any
// bytes. A record parses to what building it again gives; a message reaches the handler
// exactly when its header and whole payload are sound, and is answered in one frame, else
// dropped unanswered. Built with -DAMBREL_FUZZ=ON and clang.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/integration/channel.h"
#include "core/integration/handover.h"
#include "core/integration/instance.h"
#include "fuzzsupport.h"

namespace {

using ambrel::fuzz::check;
using namespace ambrel::integration;

// The bytes repeated (or cut) to the record's size, so a short input fills every slot.
std::string asRecord(std::string_view bytes) {
    if (bytes.empty()) {
        return std::string(kHandOverRecordSize, '\0');
    }
    std::string record(bytes);
    while (record.size() < kHandOverRecordSize) {
        record.append(record, 0, kHandOverRecordSize - record.size());
    }
    record.resize(kHandOverRecordSize);
    return record;
}

void checkRecord(const std::string& bytes) {
    const std::optional<HandOverRecord> record = parseHandOverRecord(bytes);
    check(record.has_value() == (bytes.size() == kHandOverRecordSize));
    if (!record) {
        return;
    }
    check(record->count <= kHandOverMaxArguments);
    check(record->arguments.size() == record->count + 1);
    for (const std::string& argument : record->arguments) {
        check(argument.size() < kHandOverSlotSize);
    }
    check(record->user.size() < kHandOverSlotSize);
    const std::string rebuilt = buildHandOverRecord(record->stop, record->arguments, record->user);
    const std::optional<HandOverRecord> again = parseHandOverRecord(rebuilt);
    check(again && again->stop == record->stop && again->count == record->count &&
          again->arguments == record->arguments && again->user == record->user);
}

std::uint32_t readLength(std::string_view header) {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[1 + i])) << (8 * i);
    }
    return length;
}

std::string header(std::uint8_t kind, std::size_t length) {
    std::string bytes(5, '\0');
    bytes[0] = static_cast<char>(kind);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[1 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
    return bytes;
}

struct Call {
    MessageKind kind;
    std::string payload;
};

// The running copy's answers: a record that parses and a one-line text are taken.
std::optional<std::string> answer(MessageKind kind, const std::string& payload) {
    switch (kind) {
        case MessageKind::CopyData:
            return parseHandOverRecord(payload) ? std::optional<std::string>("") : std::nullopt;
        case MessageKind::NewDownload:
            return isOneLineHandOver(std::string_view(payload).substr(0, kHandOverTextMax))
                       ? std::optional<std::string>("")
                       : std::nullopt;
        case MessageKind::HoldClipboard:
            return "";
        case MessageKind::ReadClipboard:
            return "clipboard text";
    }
    return std::nullopt;
}

InstanceServer& server() {
    static InstanceServer s(ambrel::fuzz::scratchFolder() + "channel.sock");
    return s;
}

// Sends the message as a peer would, lets the server serve it, and gives back all the
// peer received before the server closed.
std::string exchange(const std::string& message, std::optional<Call>& call) {
    InstanceServer& s = server();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    check(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, s.path().c_str(), s.path().size() + 1);
    check(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
    const ambrel::integration::InstanceServer::Handler handler =
        [&call](MessageKind kind, const std::string& payload) {
            check(!call.has_value());
            call = Call{kind, payload};
            return answer(kind, payload);
        };
    std::size_t sent = 0;
    bool open = true;
    std::string received;
    for (int round = 0; round < 1000 && open; ++round) {
        if (sent < message.size()) {
            const ssize_t n =
                ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            sent += n > 0 ? static_cast<std::size_t>(n) : 0;
            if (sent == message.size()) {
                ::shutdown(fd, SHUT_WR);
            }
        } else if (message.empty()) {
            ::shutdown(fd, SHUT_WR);
        }
        s.serve(handler);
        for (;;) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                received.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            open = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            break;
        }
    }
    check(!open && s.watches().size() == 1);
    ::close(fd);
    return received;
}

void checkMessage(const std::string& message) {
    std::optional<Call> call;
    const std::string received = exchange(message, call);
    const bool whole = message.size() >= 5 && message[0] >= 1 && message[0] <= 4 &&
                       readLength(message) <= maxPayload(static_cast<MessageKind>(message[0])) &&
                       message.size() - 5 >= readLength(message);
    if (!whole) {
        check(!call && received.empty());
        return;
    }
    check(call && call->kind == static_cast<MessageKind>(message[0]) &&
          call->payload == message.substr(5, readLength(message)));
    const std::optional<std::string> expected = answer(call->kind, call->payload);
    check(received ==
          header(expected ? 0 : 1, expected.value_or("").size()) + expected.value_or(""));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkRecord(std::string(input));
    checkRecord(asRecord(input));
    if (input.empty()) {
        return 0;
    }
    // The first byte chooses: odd sends the rest as it is, even frames the rest with a
    // sound header (a hand-over record filled out to its size).
    const std::string rest(input.substr(1));
    if ((input[0] & 1) != 0) {
        checkMessage(rest);
    } else {
        const auto kind = static_cast<std::uint8_t>(input.size() > 1 ? (input[1] & 3) + 1 : 1);
        const std::string_view body = input.substr(std::min<std::size_t>(2, size));
        const std::string payload = kind == 1 ? asRecord(body) : std::string(body);
        checkMessage(header(kind, payload.size()) + payload);
    }
    return 0;
}
