// Upload throughput of the SFTP target against OpenSSH's sftp client (sftp -b) on the same
// loopback sshd in the same run: 200 pictures of 200 KB, and one file of 100 MB. Run:
// build/benchmarks/sftp_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// "peak_rss_mb" is this process's peak resident size so far, which stays flat with file size
// when the upload streams from the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/scripted_ui.h"
#include "core/servers/sftpform.h"
#include "core/storage/textfile.h"
#include "core/transfer/ftptrust.h"
#include "core/transfer/sftptarget.h"
#include "core/transfer/transfers.h"
#include "support/sshserver.h"

namespace {

using namespace ambrel;

constexpr int kSmallCount = 200;
constexpr std::size_t kSmallSize = std::size_t{200} * 1024;
constexpr std::size_t kBigSize = std::size_t{100} * 1024 * 1024;

struct Setup {
    Setup() {
        char pattern[] = "/tmp/ambrel-sftp-bench-XXXXXX";
        folder = std::string(::mkdtemp(pattern)) + "/";
        std::filesystem::create_directory(folder + "upfiles");
        std::string bytes(kSmallSize, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>((i * 7919) >> 3);
        }
        for (int i = 0; i < kSmallCount; ++i) {
            const std::string file = folder + "p" + std::to_string(i) + ".jpg";
            std::ofstream(file, std::ios::binary) << bytes;
            small.push_back(file);
        }
        big = folder + "big.bin";
        std::ofstream out(big, std::ios::binary);
        for (std::size_t done = 0; done < kBigSize; done += bytes.size()) {
            out.write(bytes.data(),
                      static_cast<std::streamsize>(std::min(bytes.size(), kBigSize - done)));
        }
        out.close();
        servers::SftpDefinition d;
        d.url = "http://pics.example";
        d.host = "127.0.0.1";
        d.port = std::to_string(server.port());
        d.login = test::SshServer::user();
        d.keyFile = server.plainKey();
        d.dir = "up";
        definition = folder + "upfiles/box.txt";
        storage::writeFileAtomically(definition, servers::sftpDefinitionText(d));
        trustFile = folder + "ftp-trust";
        transfer::FtpTrustStore(transfer::sftpTrustFile(trustFile))
            .keep(definition, "127.0.0.1", server.port(),
                  {server.hostFingerprint(), server.hostFingerprint()});
    }
    ~Setup() { std::filesystem::remove_all(folder); }

    void clearRemote() const {
        std::filesystem::remove_all(server.root() + "up");
        std::filesystem::create_directory(server.root() + "up");
    }

    test::SshServer server;
    std::string folder;
    std::vector<std::string> small;
    std::string big;
    std::string definition;
    std::string trustFile;
};

Setup& setup() {
    static Setup s;
    return s;
}

double peakRssMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void uploadWithTarget(benchmark::State& state, const std::vector<std::string>& files,
                      std::size_t bytesEach) {
    for (auto _ : state) {
        state.PauseTiming();
        setup().clearRemote();
        state.ResumeTiming();
        platform::ScriptedUi ui;
        transfer::Transfers transfers(ui);
        transfers.trustFile = setup().trustFile;
        const auto target = transfer::makeSftpTarget(transfers, "box", setup().definition);
        const transfer::TargetRun run(*target);
        target->prepare();
        for (const std::string& file : files) {
            target->upload(file, file);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(files.size() * bytesEach));
    state.counters["peak_rss_mb"] = peakRssMb();
}

void uploadWithSftpClient(benchmark::State& state, const std::vector<std::string>& files,
                          std::size_t bytesEach) {
    const std::string batch = setup().folder + "batch.txt";
    {
        std::ofstream out(batch);
        out << "cd up\n";
        for (const std::string& file : files) {
            out << "put " << file << "\n";
        }
    }
    const std::string port = std::to_string(setup().server.port());
    const std::string login = test::SshServer::user() + "@127.0.0.1";
    for (auto _ : state) {
        state.PauseTiming();
        setup().clearRemote();
        state.ResumeTiming();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            ::execl("/usr/bin/sftp", "sftp", "-q", "-b", batch.c_str(), "-P", port.c_str(), "-i",
                    setup().server.plainKey().c_str(), "-o", "StrictHostKeyChecking=no", "-o",
                    "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", login.c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sftp failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(files.size() * bytesEach));
}

void BM_Target_200x200KB(benchmark::State& state) {
    uploadWithTarget(state, setup().small, kSmallSize);
}
void BM_SftpClient_200x200KB(benchmark::State& state) {
    uploadWithSftpClient(state, setup().small, kSmallSize);
}
void BM_Target_1x100MB(benchmark::State& state) {
    uploadWithTarget(state, {setup().big}, kBigSize);
}
void BM_SftpClient_1x100MB(benchmark::State& state) {
    uploadWithSftpClient(state, {setup().big}, kBigSize);
}

BENCHMARK(BM_Target_200x200KB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SftpClient_200x200KB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Target_1x100MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SftpClient_1x100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
