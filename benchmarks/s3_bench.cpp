// Uploads to a loopback S3 server (Ceph's RADOS Gateway, tests/servers/rgw.sh) through the
// S3 target against `rclone copy` of the same files in the same run: 200 pictures of 200 KB
// and one of 100 MB. peak_rss_MB is the process's (for rclone: its children's) peak resident
// memory: the target streams its files, so it stays flat whatever the file's size.
// Run: build/benchmarks/s3_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/platform/scripted_ui.h"
#include "core/servers/s3form.h"
#include "core/storage/textfile.h"
#include "core/transfer/s3target.h"
#include "core/transfer/transfers.h"
#include "support/rgwserver.h"

namespace {

using namespace ambrel;

constexpr int kSmallCount = 200;
constexpr std::int64_t kSmallSize = 200 * 1000;
constexpr std::int64_t kLargeSize = 100LL * 1000 * 1000;

void writeNoise(const std::string& path, std::int64_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<char> block(1 << 20);
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t left = size; left > 0;) {
        for (char& c : block) {
            c = static_cast<char>(random());
        }
        const auto n = static_cast<std::streamsize>(std::min<std::int64_t>(left, 1 << 20));
        out.write(block.data(), n);
        left -= n;
    }
}

struct Setup {
    Setup() {
        char pattern[] = "/tmp/ambrel-s3bench-XXXXXX";
        folder = std::string(::mkdtemp(pattern)) + "/";
        std::filesystem::create_directories(folder + "small");
        std::filesystem::create_directories(folder + "large");
        for (int i = 0; i < kSmallCount; ++i) {
            writeNoise(folder + "small/p" + std::to_string(i) + ".jpg", kSmallSize, i);
        }
        writeNoise(folder + "large/big.jpg", kLargeSize, 1000);
        test::RgwServer::shared().makeBucket("bench");
    }
    ~Setup() { std::filesystem::remove_all(folder); }
    std::string folder;
    int run = 0;
};

Setup& setup() {
    static Setup s;
    return s;
}

std::string definitionFor(const std::string& prefix) {
    const test::RgwServer& server = test::RgwServer::shared();
    servers::S3Definition d;
    d.endpoint = server.endpoint();
    d.bucket = "bench";
    d.prefix = prefix;
    d.accessKey = server.key();
    d.secret = server.secret();
    d.pathStyle = true;
    d.linkRoot = "https://cdn.example";
    const std::string path = setup().folder + "s3.txt";
    storage::writeFileAtomically(path, servers::s3DefinitionText(d));
    return path;
}

std::vector<std::string> filesOf(const std::string& which) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(setup().folder + which)) {
        files.push_back(entry.path().string());
    }
    return files;
}

double peakMegabytes(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void uploadThroughTarget(benchmark::State& state, const std::string& which) {
    const std::vector<std::string> files = filesOf(which);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const std::string definition = definitionFor("target" + std::to_string(++setup().run));
        platform::ScriptedUi ui;
        transfer::Transfers transfers(ui);
        auto s3 = transfer::makeS3Target(transfers, "bench", definition);
        const transfer::TargetRun run(*s3);
        for (const std::string& file : files) {
            s3->upload(file, file);
            bytes += static_cast<std::int64_t>(std::filesystem::file_size(file));
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["peak_rss_MB"] = peakMegabytes(RUSAGE_SELF);
}

void uploadThroughRclone(benchmark::State& state, const std::string& which) {
    const test::RgwServer& server = test::RgwServer::shared();
    const std::vector<std::string> files = filesOf(which);
    const std::string transfers = "--transfers=" + std::to_string(state.range(0));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const std::string to = "bench:bench/rclone" + std::to_string(++setup().run);
        const std::string from = setup().folder + which;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("RCLONE_CONFIG_BENCH_TYPE", "s3", 1);
            ::setenv("RCLONE_CONFIG_BENCH_PROVIDER", "Ceph", 1);
            ::setenv("RCLONE_CONFIG_BENCH_ENDPOINT", server.endpoint().c_str(), 1);
            ::setenv("RCLONE_CONFIG_BENCH_ACCESS_KEY_ID", server.key().c_str(), 1);
            ::setenv("RCLONE_CONFIG_BENCH_SECRET_ACCESS_KEY", server.secret().c_str(), 1);
            ::setenv("RCLONE_CONFIG_BENCH_FORCE_PATH_STYLE", "true", 1);
            ::execl("/usr/bin/rclone", "rclone", "copy", "--config", "/dev/null", transfers.c_str(),
                    from.c_str(), to.c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("rclone failed");
            return;
        }
        for (const std::string& file : files) {
            bytes += static_cast<std::int64_t>(std::filesystem::file_size(file));
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["peak_rss_MB"] = peakMegabytes(RUSAGE_CHILDREN);
}

void BM_TargetSmall(benchmark::State& state) {
    uploadThroughTarget(state, "small");
}
void BM_RcloneSmall(benchmark::State& state) {
    uploadThroughRclone(state, "small");
}
void BM_TargetLarge(benchmark::State& state) {
    uploadThroughTarget(state, "large");
}
void BM_RcloneLarge(benchmark::State& state) {
    uploadThroughRclone(state, "large");
}

// rclone sends 4 files at once by default; with 1 it does the work the target does.
BENCHMARK(BM_TargetSmall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RcloneSmall)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TargetLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RcloneLarge)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
