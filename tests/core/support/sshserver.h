#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ambrel::test {

// Debian's OpenSSH server on 127.0.0.1, its SFTP sessions starting in root() (a temporary
// folder), with keys made here by ssh-keygen: a host key, and two client keys the server
// accepts for the user running the tests, one plain and one locked with kPassphrase.
// sshd run by a user other than root can only log that user in, and only with a key, so
// these tests log in with keys whoever runs them. A second client key, strangerKey(), is
// not accepted.
class SshServer {
public:
    static constexpr const char* kBinary = "/usr/sbin/sshd";
    static constexpr const char* kKeygen = "/usr/bin/ssh-keygen";
    static constexpr const char* kPassphrase = "open sesame";

    // Whether the tests can start it; a test without it skips, saying so.
    static bool installed() { return ::access(kBinary, X_OK) == 0 && ::access(kKeygen, X_OK) == 0; }

    // A file size limit makes every write past it fail, as on a full disk.
    explicit SshServer(long fileSizeLimit = -1) : m_fileSizeLimit(fileSizeLimit) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ambrel-sshd-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_base = pattern + "/";
        std::filesystem::create_directory(root());
        keygen(m_base + "host", "");
        keygen(plainKey(), "");
        keygen(lockedKey(), kPassphrase);
        keygen(strangerKey(), "");
        std::ofstream(m_base + "authorized_keys")
            << slurp(plainKey() + ".pub") << slurp(lockedKey() + ".pub");
        ::chmod((m_base + "authorized_keys").c_str(), 0600);
        privilegeFolder();
        start(0);
    }
    ~SshServer() {
        stop();
        // A session of the stopped server may still be closing a file in root().
        for (int attempt = 0; attempt < 5 && std::filesystem::exists(m_base); ++attempt) {
            std::error_code ec;
            std::filesystem::remove_all(m_base, ec);
            if (ec) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    int port() const { return m_port; }
    // The user the server logs in: the one running the tests.
    static std::string user() {
        const passwd* pw = ::getpwuid(::geteuid());
        return pw != nullptr ? pw->pw_name : "root";
    }
    // Where relative remote paths land, with its trailing "/".
    std::string root() const { return m_base + "root/"; }
    std::string plainKey() const { return m_base + "plain"; }
    std::string lockedKey() const { return m_base + "locked"; }
    std::string strangerKey() const { return m_base + "stranger"; }
    // The host key's fingerprint as ssh-keygen -l shows it ("SHA256:…").
    std::string hostFingerprint() const {
        const std::string line = output({kKeygen, "-l", "-E", "sha256", "-f", m_base + "host.pub"});
        const std::size_t at = line.find("SHA256:");
        return at == std::string::npos ? line : line.substr(at, line.find(' ', at) - at);
    }

    // "" when OpenSSH's own client logs in with plainKey(); else why not, from the server's
    // log. sshd without PAM (the only way a user other than root can run it) refuses an
    // account whose password is locked, as system accounts' are.
    std::string whyNoLogin() const {
        const std::string batch = m_base + "empty-batch";
        std::ofstream(batch).close();
        try {
            output({"/usr/bin/sftp", "-q", "-b", batch, "-P", std::to_string(m_port), "-i",
                    plainKey(), "-o", "StrictHostKeyChecking=no", "-o",
                    "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", user() + "@127.0.0.1"});
            return "";
        } catch (const std::runtime_error&) {
            std::istringstream log(slurp(m_base + "sshd.log"));
            for (std::string line; std::getline(log, line);) {
                if (line.find("not allowed") != std::string::npos) {
                    return line;
                }
            }
            return "sftp could not log in; see " + m_base + "sshd.log";
        }
    }

    // The same server on the same port with a new host key, as after a reinstall (or as a
    // machine that took its address would look).
    void changeHostKey() {
        stop();
        std::filesystem::remove(m_base + "host");
        std::filesystem::remove(m_base + "host.pub");
        keygen(m_base + "host", "");
        start(m_port);
    }

private:
    static std::string slurp(const std::string& file) {
        std::ifstream in(file);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static std::string output(const std::vector<std::string>& argv) {
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe failed");
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDERR_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> args;
            for (const std::string& a : argv) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("failed: " + argv[0] + " " + argv[1]);
        }
        return text;
    }

    static void keygen(const std::string& file, const std::string& passphrase) {
        output({kKeygen, "-q", "-t", "ed25519", "-N", passphrase, "-C", "ambrel-test", "-f", file});
    }

    // sshd wants its privilege separation folder even when it will not use it.
    static void privilegeFolder() {
        if (std::filesystem::is_directory("/run/sshd")) {
            return;
        }
        std::error_code ec;
        std::filesystem::create_directories("/run/sshd", ec);
        if (ec && ::geteuid() != 0) {
            output({"/usr/bin/sudo", "-n", "/usr/bin/mkdir", "-p", "/run/sshd"});
        }
    }

    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        if (!ok) {
            throw std::runtime_error("no free port on 127.0.0.1");
        }
        return ntohs(a.sin_port);
    }

    // Starts sshd on the port (a free one when 0) and waits until it listens. A free port
    // can be taken by another test between the look and sshd's bind: then another is tried.
    void start(int port) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int tried = port != 0 ? port : freePort();
            if (launch(tried)) {
                m_port = tried;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("sshd did not start; see " + m_base + "sshd.log");
    }

    bool launch(int port) {
        const std::string log = m_base + "sshd.log";
        std::filesystem::remove(log);
        const std::vector<std::string> argv = {kBinary,
                                               "-D",
                                               "-e",
                                               "-f",
                                               "/dev/null",
                                               "-p",
                                               std::to_string(port),
                                               "-o",
                                               "ListenAddress=127.0.0.1",
                                               "-o",
                                               "HostKey=" + m_base + "host",
                                               "-o",
                                               "AuthorizedKeysFile=" + m_base + "authorized_keys",
                                               "-o",
                                               "StrictModes=no",
                                               "-o",
                                               "PidFile=none",
                                               "-o",
                                               "UsePAM=no",
                                               "-o",
                                               "UseDNS=no",
                                               "-o",
                                               "PermitRootLogin=prohibit-password",
                                               "-o",
                                               "AllowUsers=" + user(),
                                               "-o",
                                               "MaxStartups=64",
                                               "-o",
                                               "Subsystem=sftp internal-sftp -d " + root()};
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid < 0) {
            throw std::runtime_error("fork failed");
        }
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) {
                ::_exit(127);
            }
            if (m_fileSizeLimit >= 0) {
                const rlimit limit{static_cast<rlim_t>(m_fileSizeLimit),
                                   static_cast<rlim_t>(m_fileSizeLimit)};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                // The write then fails with EFBIG instead of ending the session.
                ::signal(SIGXFSZ, SIG_IGN);
            }
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDERR_FILENO);
            ::dup2(out, STDOUT_FILENO);
            std::vector<char*> args;
            for (const std::string& a : argv) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (slurp(log).find("Server listening on") != std::string::npos) {
                return true;
            }
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stop();
        return false;
    }

    void stop() {
        if (m_pid <= 0) {
            return;
        }
        ::kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }

    long m_fileSizeLimit;
    std::string m_base;
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace ambrel::test
