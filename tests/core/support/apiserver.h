#pragma once

#include <string>

#include "support/servers.h"

namespace ambrel::test {

// The JSON picture host (tests/servers/api_server.py) on 127.0.0.1, with its key; every
// request line goes to the log file when one is named.
class ApiServer {
public:
    explicit ApiServer(const std::string& logFile = "") {
        std::vector<std::string> argv{"/usr/bin/python3", serversDir() + "/api_server.py", key()};
        if (!logFile.empty()) {
            argv.push_back(logFile);
        }
        m_process.start(argv);
    }
    static std::string key() { return "k-7f3a9"; }
    std::string url(const std::string& path) const { return m_process.url() + path; }
    int port() const { return m_process.port(); }

private:
    ServerProcess m_process;
};

}  // namespace ambrel::test
