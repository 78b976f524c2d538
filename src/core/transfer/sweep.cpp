#include "core/transfer/sweep.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "core/storage/names.h"
#include "core/storage/textfile.h"
#include "core/transfer/httpclient.h"

namespace ambrel::transfer {

namespace {

using Clock = std::chrono::steady_clock;

// Enough of a picture to see its signature, and to tell one host's shared picture from
// another picture by a hash of what came.
constexpr std::size_t kFirstBytes = 4096;

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Whether the address's path ends in a picture's extension (query and fragment aside).
bool namesPicture(std::string_view address) {
    const std::size_t end = address.find_first_of("?#");
    std::string_view path = address.substr(0, end);
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    static const std::unordered_set<std::string> kExtensions = {"jpg", "jpeg", "jpe", "jfif",
                                                                "png", "gif",  "bmp", "webp"};
    return kExtensions.contains(lowerAscii(path.substr(dot + 1)));
}

// Scheme, host and port of a web address: requests to one of them count against its limit.
std::string hostOf(const std::string& address) {
    CURLU* url = curl_url();
    std::string key;
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
        for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
            char* value = nullptr;
            if (curl_url_get(url, part, &value, CURLU_DEFAULT_PORT) == CURLUE_OK) {
                key += lowerAscii(value);
                curl_free(value);
            }
            key += '|';
        }
    }
    curl_url_cleanup(url);
    return key;
}

// The wait a Retry-After value asks for: delta-seconds or an HTTP date; -1 when unreadable.
long retryAfterMs(const std::string& value) {
    if (value.empty()) {
        return -1;
    }
    if (value.find_first_not_of("0123456789") == std::string::npos) {
        return value.size() > 9 ? -1 : std::stol(value) * 1000;
    }
    const time_t when = curl_getdate(value.c_str(), nullptr);
    if (when < 0) {
        return -1;
    }
    return std::max<long>(0, static_cast<long>(when - std::time(nullptr)) * 1000);
}

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

struct Item {
    std::string address;
    std::string why;
    std::uint32_t host = 0;
    Verdict verdict = Verdict::Pending;
    std::uint8_t waits = 0;  // 429 answers so far
    bool ranged = false;     // the HEAD could not decide: the next request is the GET
    bool picture = false;    // the address names a picture
};

struct Host {
    std::deque<std::uint32_t> queue;
    Clock::time_point notBefore;
    int inFlight = 0;
    bool waiting = false;  // listed among the hosts with queued items
};

// A set of addresses that end at one final address or at the same bytes on one host.
struct Group {
    std::vector<std::uint32_t> members;
    std::unordered_set<std::string> distinct;  // until there are enough of them
    bool placeholder = false;
};

// One request in flight, on an easy handle kept for the next one so its settings stay.
struct Request {
    CURL* easy = nullptr;
    std::uint32_t item = 0;
    bool head = true;
    bool enough = false;  // the first bytes are in: the rest was refused on purpose
    std::string body;
    std::string etag;
    std::string retryAfter;
    char error[CURL_ERROR_SIZE] = {};

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto* r = static_cast<Request*>(self);
        const std::string_view line(data, size * count);
        // Every answer of a redirect chain starts anew: the last one's headers count.
        if (line.starts_with("HTTP/")) {
            r->etag.clear();
            r->retryAfter.clear();
        }
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            const std::string name = lowerAscii(line.substr(0, colon));
            if (name == "etag") {
                r->etag = trimmed(line.substr(colon + 1));
            } else if (name == "retry-after") {
                r->retryAfter = trimmed(line.substr(colon + 1));
            }
        }
        return size * count;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto* r = static_cast<Request*>(self);
        const std::size_t n = size * count;
        const std::size_t room = kFirstBytes - r->body.size();
        r->body.append(data, std::min(n, room));
        if (r->body.size() >= kFirstBytes) {
            r->enough = true;
            return 0;  // a host that ignores the range sends no more than is needed
        }
        return n;
    }
};

}  // namespace

struct Sweep::State {
    SweepOptions options;
    std::vector<Item> items;
    std::vector<Host> hosts;
    std::vector<std::uint32_t> waitingHosts;
    std::unordered_map<std::string, Group> groups;
    std::vector<std::unique_ptr<Request>> idle;
    std::vector<std::unique_ptr<Request>> active;
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    bool ran = false;
};

const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Live:
            return "live";
        case Verdict::Dead:
            return "dead";
        case Verdict::Placeholder:
            return "placeholder";
        case Verdict::NotAPicture:
            return "not a picture";
        case Verdict::Unreachable:
            return "unreachable";
        case Verdict::Pending:
            break;
    }
    return "";
}

bool isGone(Verdict verdict) {
    return verdict == Verdict::Dead || verdict == Verdict::Placeholder ||
           verdict == Verdict::NotAPicture;
}

bool hasPictureSignature(std::string_view b) {
    const auto starts = [&b](std::string_view sig) { return b.starts_with(sig); };
    return starts("\xFF\xD8\xFF") || starts("\x89PNG\r\n\x1A\n") || starts("GIF87a") ||
           starts("GIF89a") || (starts("BM") && b.size() >= 14) ||
           (starts("RIFF") && b.size() >= 12 && b.substr(8, 4) == "WEBP");
}

Sweep::Sweep(std::vector<std::string> addresses, SweepOptions options)
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.options = std::move(options);
    s.options.perHost = std::max(1, s.options.perHost);
    s.options.total = std::max(1, s.options.total);
    s.items.resize(addresses.size());
    std::unordered_map<std::string, std::uint32_t> hostIndex;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        Item& item = s.items[i];
        item.address = std::move(addresses[i]);
        item.picture = namesPicture(item.address);
        if (!storage::is_web_address(item.address)) {
            continue;
        }
        const auto [it, added] =
            hostIndex.try_emplace(hostOf(item.address), static_cast<std::uint32_t>(s.hosts.size()));
        if (added) {
            s.hosts.emplace_back();
        }
        item.host = it->second;
    }
}

Sweep::~Sweep() {
    State& s = *m_state;
    for (auto& r : s.active) {
        curl_multi_remove_handle(s.multi, r->easy);
    }
    for (auto* list : {&s.active, &s.idle}) {
        for (auto& r : *list) {
            curl_easy_cleanup(r->easy);
        }
    }
    if (s.multi != nullptr) {
        curl_multi_cleanup(s.multi);
    }
    if (s.share != nullptr) {
        curl_share_cleanup(s.share);
    }
}

std::size_t Sweep::size() const {
    return m_state->items.size();
}

const std::string& Sweep::address(std::size_t i) const {
    return m_state->items.at(i).address;
}

Verdict Sweep::verdict(std::size_t i) const {
    return m_state->items.at(i).verdict;
}

const std::string& Sweep::why(std::size_t i) const {
    return m_state->items.at(i).why;
}

namespace {

// The sweep's moving parts over its state: deciding, grouping and the request queue.
class Engine {
public:
    Engine(Sweep::State& s, SweepCounts& counts, const std::function<void(std::size_t)>& changed)
        : m_s(s), m_counts(counts), m_changed(changed) {}

    void decide(std::uint32_t i, Verdict verdict, std::string why) {
        Item& item = m_s.items[i];
        const Verdict before = item.verdict;
        count(before, -1);
        item.verdict = verdict;
        item.why = std::move(why);
        count(verdict, +1);
        if (before == Verdict::Pending) {
            ++m_counts.done;
        }
        if (m_changed) {
            m_changed(i);
        }
    }

    // A live picture joins the group of its host's addresses that ended where it did; a
    // group with enough different addresses is the host's placeholder, all of it.
    void join(std::uint32_t i, const std::string& key, const std::string& why) {
        Group& g = m_s.groups[std::to_string(m_s.items[i].host) + "\n" + key];
        g.members.push_back(i);
        if (g.placeholder) {
            decide(i, Verdict::Placeholder, why);
            return;
        }
        g.distinct.insert(m_s.items[i].address);
        if (static_cast<int>(g.distinct.size()) < m_s.options.placeholderMin) {
            return;
        }
        g.placeholder = true;
        g.distinct.clear();
        for (const std::uint32_t member : g.members) {
            if (m_s.items[member].verdict == Verdict::Live) {
                decide(member, Verdict::Placeholder, why);
            }
        }
    }

    void checkLocal(std::uint32_t i) {
        const Item& item = m_s.items[i];
        if (!storage::fileExists(item.address)) {
            decide(i, Verdict::Dead, "no such file");
            return;
        }
        if (!item.picture) {
            decide(i, Verdict::Live, "the file exists");
            return;
        }
        std::ifstream in(item.address, std::ios::binary);
        char head[16] = {};
        in.read(head, sizeof head);
        const std::string_view bytes(head, static_cast<std::size_t>(in.gcount()));
        if (hasPictureSignature(bytes)) {
            decide(i, Verdict::Live, "a picture file");
        } else {
            decide(i, Verdict::NotAPicture, bytes.empty() ? "an empty file" : "no picture inside");
        }
    }

    void queue(std::uint32_t i, bool front) {
        Host& host = m_s.hosts[m_s.items[i].host];
        if (front) {
            host.queue.push_front(i);
        } else {
            host.queue.push_back(i);
        }
        if (!host.waiting) {
            host.waiting = true;
            m_s.waitingHosts.push_back(m_s.items[i].host);
        }
    }

    // Starts what the limits allow; answers how long until a paused host may go on.
    long launch() {
        long wait = CurlRunner::kSliceMs;
        const auto now = Clock::now();
        auto& waiting = m_s.waitingHosts;
        for (std::size_t w = 0; w < waiting.size();) {
            if (static_cast<int>(m_s.active.size()) >= m_s.options.total) {
                break;
            }
            Host& host = m_s.hosts[waiting[w]];
            if (host.notBefore > now) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(host.notBefore - now);
                wait = std::min<long>(wait, static_cast<long>(left.count()) + 1);
            }
            while (!host.queue.empty() && host.notBefore <= now &&
                   host.inFlight < m_s.options.perHost &&
                   static_cast<int>(m_s.active.size()) < m_s.options.total) {
                const std::uint32_t i = host.queue.front();
                host.queue.pop_front();
                start(i);
            }
            if (host.queue.empty()) {
                host.waiting = false;
                waiting[w] = waiting.back();
                waiting.pop_back();
            } else {
                ++w;
            }
        }
        return wait;
    }

    bool busy() const { return !m_s.active.empty() || !m_s.waitingHosts.empty(); }

    void start(std::uint32_t i) {
        std::unique_ptr<Request> r;
        if (m_s.idle.empty()) {
            r = std::make_unique<Request>();
            r->easy = curl_easy_init();
            if (r->easy == nullptr) {
                throw std::runtime_error("The network library could not start");
            }
            setUp(*r);
        } else {
            r = std::move(m_s.idle.back());
            m_s.idle.pop_back();
        }
        Item& item = m_s.items[i];
        r->item = i;
        r->head = !item.ranged;
        r->enough = false;
        r->body.clear();
        r->etag.clear();
        r->retryAfter.clear();
        r->error[0] = '\0';
        CURL* h = r->easy;
        curl_easy_setopt(h, CURLOPT_URL, item.address.c_str());
        if (r->head) {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(h, CURLOPT_RANGE, nullptr);
        } else {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(h, CURLOPT_RANGE, "0-4095");
        }
        curl_easy_setopt(h, CURLOPT_PRIVATE, r.get());
        ++m_s.hosts[item.host].inFlight;
        curl_multi_add_handle(m_s.multi, h);
        m_s.active.push_back(std::move(r));
    }

    void setUp(Request& r) const {
        CURL* h = r.easy;
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
        curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, m_s.options.timeoutMs);
        curl_easy_setopt(h, CURLOPT_SHARE, m_s.share);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, r.error);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Request::onHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &r);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Request::onBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
    }

    // Takes in every finished request.
    void collect() {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_s.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) {
                continue;
            }
            void* priv = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
            const CURLcode result = msg->data.result;
            curl_multi_remove_handle(m_s.multi, msg->easy_handle);
            const auto it = std::find_if(m_s.active.begin(), m_s.active.end(),
                                         [priv](const auto& r) { return r.get() == priv; });
            std::unique_ptr<Request> r = std::move(*it);
            m_s.active.erase(it);
            --m_s.hosts[m_s.items[r->item].host].inFlight;
            finish(*r, result);
            m_s.idle.push_back(std::move(r));
        }
    }

    // Cuts every request in flight; their addresses stay undecided.
    void abandon() {
        for (auto& r : m_s.active) {
            curl_multi_remove_handle(m_s.multi, r->easy);
            --m_s.hosts[m_s.items[r->item].host].inFlight;
            m_s.idle.push_back(std::move(r));
        }
        m_s.active.clear();
    }

private:
    void count(Verdict v, int by) {
        switch (v) {
            case Verdict::Live:
                m_counts.live += by;
                break;
            case Verdict::Dead:
                m_counts.dead += by;
                break;
            case Verdict::Placeholder:
            case Verdict::NotAPicture:
                m_counts.disguised += by;
                break;
            case Verdict::Unreachable:
                m_counts.unreachable += by;
                break;
            case Verdict::Pending:
                break;
        }
    }

    void finish(Request& r, CURLcode result) {
        const std::uint32_t i = r.item;
        Item& item = m_s.items[i];
        if (result == CURLE_WRITE_ERROR && r.enough) {
            result = CURLE_OK;
        }
        if (result != CURLE_OK) {
            failed(i, result, r.error);
            return;
        }
        long status = 0;
        curl_easy_getinfo(r.easy, CURLINFO_RESPONSE_CODE, &status);
        const std::string code = std::to_string(status);
        if (status == 404 || status == 410 || code == m_s.options.notFound) {
            decide(i, Verdict::Dead, "HTTP " + code);
            return;
        }
        if (status == 429 || (status == 503 && !r.retryAfter.empty())) {
            waitAndRetry(i, retryAfterMs(r.retryAfter), code);
            return;
        }
        const char* type = nullptr;
        curl_easy_getinfo(r.easy, CURLINFO_CONTENT_TYPE, &type);
        const std::string contentType = lowerAscii(type != nullptr ? type : "");
        const bool ok = status >= 200 && status < 300;
        if (r.head) {
            if (ok && !item.picture) {
                decide(i, Verdict::Live, "HTTP " + code);
            } else if (ok && contentType.starts_with("image/")) {
                live(r, "HTTP " + code + ", " + contentType, "etag " + r.etag);
            } else if (ok && contentType.starts_with("text/html")) {
                decide(i, Verdict::NotAPicture, "an HTML page");
            } else {
                // No HEAD, or no type that tells: the first bytes do.
                item.ranged = true;
                queue(i, true);
            }
            return;
        }
        if (status == 416) {
            decide(i, Verdict::NotAPicture, "an empty answer");
        } else if (!ok) {
            decide(i, Verdict::Unreachable, "HTTP " + code);
        } else if (!item.picture) {
            decide(i, Verdict::Live, "HTTP " + code);
        } else if (contentType.starts_with("text/html")) {
            decide(i, Verdict::NotAPicture, "an HTML page");
        } else if (!hasPictureSignature(r.body)) {
            decide(i, Verdict::NotAPicture,
                   r.body.empty() ? "an empty answer" : "no picture bytes");
        } else {
            const std::size_t hash = std::hash<std::string>{}(r.body);
            live(r, "HTTP " + code + ", picture bytes",
                 "bytes " + std::to_string(r.body.size()) + " " + std::to_string(hash));
        }
    }

    // A picture came back: live, unless it turns out to be the host's placeholder.
    void live(const Request& r, const std::string& why, const std::string& sameBytesKey) {
        const std::uint32_t i = r.item;
        const Item& item = m_s.items[i];
        decide(i, Verdict::Live, why);
        long redirects = 0;
        curl_easy_getinfo(r.easy, CURLINFO_REDIRECT_COUNT, &redirects);
        const char* final = nullptr;
        curl_easy_getinfo(r.easy, CURLINFO_EFFECTIVE_URL, &final);
        if (redirects > 0 && final != nullptr && item.address != final) {
            join(i, std::string("url ") + final, std::string("shared picture ") + final);
        }
        // A HEAD without an ETag tells nothing about the bytes.
        if (item.verdict == Verdict::Live && sameBytesKey != "etag ") {
            join(i, sameBytesKey, "the same bytes as other addresses of its host");
        }
    }

    void waitAndRetry(std::uint32_t i, long waitMs, const std::string& code) {
        Item& item = m_s.items[i];
        if (waitMs < 0) {
            waitMs = 1000;
        }
        if (item.waits >= m_s.options.retries || waitMs > m_s.options.longestWaitMs) {
            decide(i, Verdict::Unreachable, "HTTP " + code + ", asked to wait");
            return;
        }
        ++item.waits;
        Host& host = m_s.hosts[item.host];
        host.notBefore = std::max(host.notBefore, Clock::now() + std::chrono::milliseconds(waitMs));
        queue(i, true);
    }

    void failed(std::uint32_t i, CURLcode result, const char* error) {
        switch (result) {
            case CURLE_COULDNT_RESOLVE_HOST:
                decide(i, Verdict::Dead, "the name does not resolve");
                return;
            case CURLE_OPERATION_TIMEDOUT:
                decide(i, Verdict::Unreachable, "no answer in time");
                return;
            case CURLE_COULDNT_CONNECT:
                decide(i, Verdict::Unreachable, "connection refused");
                return;
            default:
                break;
        }
        const std::string text = error != nullptr && *error != '\0'
                                     ? std::string(error)
                                     : std::string(curl_easy_strerror(result));
        decide(i, Verdict::Unreachable, text);
    }

    Sweep::State& m_s;
    SweepCounts& m_counts;
    const std::function<void(std::size_t)>& m_changed;
};

}  // namespace

void Sweep::run(const Pump& pump, const std::function<void(std::size_t)>& changed) {
    State& s = *m_state;
    if (s.ran) {
        return;
    }
    s.ran = true;
    // As CurlRunner does: libcurl's one-time set-up before the first handle.
    { const CurlRunner once; }
    s.multi = curl_multi_init();
    s.share = curl_share_init();
    if (s.multi == nullptr || s.share == nullptr) {
        throw std::runtime_error("The network library could not start");
    }
    curl_share_setopt(s.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(s.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_multi_setopt(s.multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(s.multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(s.options.perHost));
    curl_multi_setopt(s.multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(s.options.total));
    curl_multi_setopt(s.multi, CURLMOPT_MAXCONNECTS, static_cast<long>(s.options.total));

    Engine engine(s, m_counts, changed);
    auto lastPump = Clock::now();
    const auto pumpNow = [&] {
        if (pump) {
            pump();
        }
        lastPump = Clock::now();
    };
    for (std::uint32_t i = 0; i < s.items.size() && !m_stop; ++i) {
        const std::string& a = s.items[i].address;
        if (storage::is_web_address(a)) {
            engine.queue(i, false);
        } else if (storage::is_local_path(a)) {
            engine.checkLocal(i);
        } else {
            engine.decide(i, Verdict::Unreachable, "not a web address or a file");
        }
        if (Clock::now() - lastPump >= std::chrono::milliseconds(CurlRunner::kSliceMs)) {
            pumpNow();
        }
    }
    while (!m_stop && engine.busy()) {
        const long wait = engine.launch();
        int running = 0;
        curl_multi_perform(s.multi, &running);
        engine.collect();
        if (m_stop) {
            break;
        }
        curl_multi_poll(s.multi, nullptr, 0, static_cast<int>(std::max(1L, wait)), nullptr);
        if (Clock::now() - lastPump >= std::chrono::milliseconds(10)) {
            pumpNow();
        }
    }
    engine.abandon();
    pumpNow();
}

}  // namespace ambrel::transfer
