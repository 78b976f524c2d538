#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ambrel::test {

// A test server run as a child process on 127.0.0.1, stopped (and waited for) when this
// object goes. The servers live in tests/servers/.
class ServerProcess {
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() { stop(); }

    // Which output of a started server carries the line with its port.
    enum class PortLine { Stdout, Stderr };

    // Starts argv, a server that binds a port the system picks and names it on its first
    // line of the given output: a bare number (our Python servers), or PHP's start line
    // "... Development Server (http://127.0.0.1:PORT) started". A port picked here and handed
    // to the server could be taken by another test's server in between, and a server that
    // then failed to bind would leave the test talking to the other one.
    void start(const std::vector<std::string>& argv, PortLine from = PortLine::Stdout) {
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe failed");
        }
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid < 0) {
            throw std::runtime_error("fork failed");
        }
        if (m_pid == 0) {
            // A test process that aborts or is killed runs no destructor: the server goes
            // with it rather than holding its port and folder for the rest of the run.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) {
                ::_exit(127);
            }
            // The servers' own chatter on the other output would drown the test output.
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(out[1], from == PortLine::Stdout ? STDOUT_FILENO : STDERR_FILENO);
            ::dup2(quiet, from == PortLine::Stdout ? STDERR_FILENO : STDOUT_FILENO);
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
        m_output = out[0];
        m_port = readPort();
    }

    void stop() {
        if (m_pid > 0) {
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
        if (m_output >= 0) {
            ::close(m_output);
            m_output = -1;
        }
    }

    int port() const { return m_port; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int readPort() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_output, &set);
            timeval tv{0, 100000};
            if (::select(m_output + 1, &set, nullptr, nullptr, &tv) <= 0) {
                continue;
            }
            if (::read(m_output, &c, 1) != 1) {
                break;
            }
            if (c == '\n') {
                const std::string host = "127.0.0.1:";
                const std::size_t at = line.find(host);
                return std::stoi(at == std::string::npos ? line : line.substr(at + host.size()));
            }
            line += c;
        }
        stop();
        throw std::runtime_error("test server did not report its port");
    }

    pid_t m_pid = -1;
    int m_output = -1;
    int m_port = 0;
};

inline std::string serversDir() {
    return AMBREL_TEST_SERVERS;
}

// A port on 127.0.0.1 held for this object's life, so no other test's server can be given
// it meanwhile, as it could be a port found free and let go.
class HeldPort {
public:
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    int port() const { return m_port; }

protected:
    explicit HeldPort(bool listening) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            (listening && ::listen(m_fd, 16) != 0) ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (m_fd >= 0) {
                ::close(m_fd);
            }
            throw std::runtime_error("no port on 127.0.0.1 to hold");
        }
        m_port = ntohs(a.sin_port);
    }
    ~HeldPort() { ::close(m_fd); }

private:
    int m_fd;
    int m_port = 0;
};

// A port where nothing listens: the socket is bound but never listening, so a connection
// is refused.
class ClosedPort : public HeldPort {
public:
    ClosedPort() : HeldPort(false) {}
};

// A port where connections are taken (the system completes them) and nothing is ever read
// or answered: a server that accepts and never answers.
class SilentServer : public HeldPort {
public:
    SilentServer() : HeldPort(true) {}

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }
};

}  // namespace ambrel::test
