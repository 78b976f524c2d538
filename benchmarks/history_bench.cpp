// The upload history at the size a long-time user reaches: finding whether the same bytes
// already went to a target, and recording one more upload.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/history/history.h"

namespace {

using namespace ambrel;

constexpr int kRecords = 100000;
const char* const kTargets[] = {"imgur", "ftp-home", "zipline", "catbox"};

history::Record upload(int i) {
    const std::string name = "picture" + std::to_string(i);
    const char* target = kTargets[i % 4];
    history::Record r;
    r.source = "/home/me/Pictures/2026/" + name + ".jpg";
    r.sha256 = history::sha256Hex(name);
    r.size = 250000 + static_cast<std::uint64_t>(i);
    r.target = target;
    r.kind = "api";
    r.remoteName = name + ".jpg";
    r.link = std::string("https://") + target + ".example.net/i/" + name + ".jpg";
    r.thumbnail = std::string("https://") + target + ".example.net/t/" + name + ".jpg";
    r.deletion = std::string("https://") + target + ".example.net/delete/" + name;
    return r;
}

// One data folder with a full history, made once and shared by every run.
struct Filled {
    Filled() {
        char pattern[] = "/var/tmp/ambrel-bench-XXXXXX";
        folder = std::string(::mkdtemp(pattern)) + "/";
        history::History h(folder);
        for (int i = 0; i < kRecords; ++i) {
            h.record(upload(i));
        }
    }
    ~Filled() { std::filesystem::remove_all(folder); }
    Filled(const Filled&) = delete;
    Filled& operator=(const Filled&) = delete;
    std::string folder;
};

const std::string& filledFolder() {
    static const Filled filled;
    return filled.folder;
}

void BM_FindByContent(benchmark::State& state) {
    history::History h(filledFolder());
    int i = 0;
    for (auto _ : state) {
        // Spread over the file, half of them found, half of them bytes sent elsewhere.
        const int n = (i * 7919) % kRecords;
        const auto found = h.findByContent(history::sha256Hex("picture" + std::to_string(n)),
                                           kTargets[(n + i) % 2 == 0 ? n % 4 : (n + 1) % 4]);
        benchmark::DoNotOptimize(found);
        ++i;
    }
}
BENCHMARK(BM_FindByContent)->Unit(benchmark::kMicrosecond);

void BM_RecordUpload(benchmark::State& state) {
    history::History h(filledFolder());
    int i = kRecords;
    for (auto _ : state) {
        h.record(upload(i++));
    }
}
BENCHMARK(BM_RecordUpload)->Unit(benchmark::kMicrosecond);

}  // namespace
