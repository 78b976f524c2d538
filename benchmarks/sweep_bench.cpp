// The link-health sweep against the one-by-one link check on the same 1,000 links over four
// loopback hosts whose every answer waits 100 ms, and the memory a sweep of 100,000 links
// takes. Run: build/benchmarks/sweep_bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/app/checklinks.h"
#include "core/platform/clipboard.h"
#include "core/platform/datafolder.h"
#include "core/platform/fake_browser.h"
#include "core/platform/registry.h"
#include "core/platform/scripted_ui.h"
#include "core/platform/shell.h"
#include "core/transfer/sweep.h"
#include "support/servers.h"
#include "support/sweepserver.h"

namespace {

using namespace ambrel;

constexpr int kLinks = 1000;
constexpr int kHosts = 4;

// Live pictures, dead ones, a host's shared "removed" picture and HTML pages, spread over the
// four hosts.
std::vector<std::string> links(const test::SweepServer& server) {
    std::vector<std::string> out;
    for (int i = 0; i < kLinks; ++i) {
        const int host = 1 + i % kHosts;
        const std::string n = std::to_string(i) + ".png";
        const int kind = i % 10;
        out.push_back(server.url(host, kind < 7    ? "/pic/" + n
                                       : kind == 7 ? "/status/404/" + n
                                       : kind == 8 ? "/gone/" + n
                                                   : "/html/" + n));
    }
    return out;
}

test::SweepServer& server() {
    static test::SweepServer s(kHosts, 100);
    return s;
}

void BM_Sweep1000(benchmark::State& state) {
    const std::vector<std::string> addresses = links(server());
    server().reset();
    int gone = 0;
    for (auto _ : state) {
        transfer::Sweep sweep(addresses);
        sweep.run({});
        const transfer::SweepCounts c = sweep.counts();
        gone = c.dead + c.disguised;
        if (c.done != kLinks || c.unreachable != 0) {
            state.SkipWithError("the sweep did not decide every link");
        }
    }
    int most = 0;
    for (int h = 1; h <= kHosts; ++h) {
        most = std::max(most, server().maxInFlight(h));
    }
    state.counters["gone"] = gone;
    state.counters["most_in_flight_per_host"] = most;
}
BENCHMARK(BM_Sweep1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The one-by-one check: a GET per selected entry, one after another.
void BM_OneByOne1000(benchmark::State& state) {
    char pattern[] = "/tmp/ambrel-bench-XXXXXX";
    const std::string root = std::string(::mkdtemp(pattern)) + "/";
    const std::string folder = root + "data/";
    platform::ensureDataLayout(folder);
    platform::ScriptedUi ui;
    platform::MemoryClipboard clipboard;
    platform::FakeBrowser browser;
    platform::FakeShell shell;
    platform::RegistryStore registry(root + "registry.reg");
    {
        app::Tmyambrel app(folder, app::Services{ui, clipboard, browser, registry, shell});
        std::vector<storage::Entry> entries;
        std::vector<int> rows;
        for (const std::string& a : links(server())) {
            rows.push_back(static_cast<int>(entries.size()));
            entries.push_back({"n", a});
        }
        app.pictures().assign(entries);
        app.pictures().setSelection(rows);
        std::size_t dead = 0;
        for (auto _ : state) {
            dead = app::deadLinks(app).size();
        }
        state.counters["gone"] = static_cast<double>(dead);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_OneByOne1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(field)) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return 0;
}

// 100,000 entries and their sweep, every request refused at once by four closed ports: the
// growth of the resident peak over what the process held before.
void BM_SweepMemory100k(benchmark::State& state) {
    const test::ClosedPort ports[kHosts];
    for (auto _ : state) {
        const long before = statusKiB("VmRSS:");
        std::vector<storage::Entry> entries;
        std::vector<std::string> addresses;
        for (int i = 0; i < 100000; ++i) {
            const std::string a = "http://127.0.0.1:" + std::to_string(ports[i % kHosts].port()) +
                                  "/pictures/2019/holiday/" + std::to_string(i) + ".jpg";
            entries.push_back({std::to_string(i) + ".jpg", a});
            addresses.push_back(a);
        }
        transfer::Sweep sweep(std::move(addresses));
        sweep.run({});
        if (sweep.counts().unreachable != 100000) {
            state.SkipWithError("not every request was refused");
        }
        state.counters["peak_growth_MiB"] =
            static_cast<double>(statusKiB("VmHWM:") - before) / 1024.0;
        benchmark::DoNotOptimize(entries.data());
    }
}
BENCHMARK(BM_SweepMemory100k)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
