#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/transfer/curlrunner.h"

namespace ambrel::transfer {

// What a sweep found at one address.
enum class Verdict : std::uint8_t {
    Pending,      // not decided yet (or the sweep was stopped first)
    Live,         // a picture came back
    Dead,         // 404, 410, the definition's not-found code, or a name that does not resolve
    Placeholder,  // one of several addresses of a host that end at the same picture
    NotAPicture,  // an address naming a picture answered a page or bytes of no picture
    Unreachable,  // no answer (timeout, refused, TLS, a host that keeps asking to wait)
};

// "live", "dead", "placeholder", "not a picture", "unreachable" ("" for Pending).
const char* verdictName(Verdict verdict);

// Whether a sweep's verdict says the entry's picture is gone for good: dead, placeholder or
// not a picture. An unreachable address may come back and is never among them.
bool isGone(Verdict verdict);

struct SweepOptions {
    int perHost = 8;  // requests in flight to one host (scheme, name and port)
    int total = 64;   // requests in flight in all
    long timeoutMs = 15000;
    // The current definition's not-found code, dead beside 404 and 410; "" for none.
    std::string notFound;
    // How many different addresses of one host must end at the same picture before they
    // count as the host's shared "removed" picture.
    int placeholderMin = 3;
    // 429 (or 503 with Retry-After) answers one address may get before it is unreachable,
    // and the longest wait a host may ask for.
    int retries = 3;
    long longestWaitMs = 60000;
};

struct SweepCounts {
    int done = 0;
    int live = 0;
    int dead = 0;
    int disguised = 0;  // placeholder and not a picture
    int unreachable = 0;
};

// The link-health sweep: every address of a list checked at once over libcurl's multi
// interface, politely. Each web address gets a HEAD; a ranged GET of its first bytes follows
// only where the HEAD cannot decide. Connections are reused and HTTP/2 is used where a host
// offers it. Local files are checked for existing and, when their name says picture, for a
// picture's signature.
class Sweep {
public:
    Sweep(std::vector<std::string> addresses, SweepOptions options = {});
    ~Sweep();
    Sweep(const Sweep&) = delete;
    Sweep& operator=(const Sweep&) = delete;

    // Checks every address; returns once all are decided or stop() was called. pump runs
    // between slices of at most CurlRunner::kSliceMs. changed(i) is told each time address i
    // gets a verdict or its verdict changes (a live picture found to be a placeholder).
    // Runs once; a second call returns at once.
    void run(const Pump& pump, const std::function<void(std::size_t)>& changed = {});
    // Ends run() at its next slice; what is undecided stays Pending. Safe from pump.
    void stop() { m_stop = true; }
    bool stopped() const { return m_stop; }

    std::size_t size() const;
    const std::string& address(std::size_t i) const;
    Verdict verdict(std::size_t i) const;
    // Why the verdict was given, in a few words ("HTTP 404", "an HTML page" …).
    const std::string& why(std::size_t i) const;
    SweepCounts counts() const { return m_counts; }

    // The sweep's working state, known to its implementation only.
    struct State;

private:
    std::unique_ptr<State> m_state;
    SweepCounts m_counts;
    std::atomic<bool> m_stop = false;
};

// Whether bytes begin with the signature of a JPEG, PNG, GIF, BMP or WebP picture.
bool hasPictureSignature(std::string_view bytes);

}  // namespace ambrel::transfer
