#pragma once

#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "support/servers.h"

namespace ambrel::test {

// The picture hosts of the sweep tests (tests/servers/sweep_server.py): one port on
// 127.0.0.1 .. 127.0.0.hosts, each answer held back delayMs, requests in flight counted.
class SweepServer {
public:
    explicit SweepServer(int hosts = 1, int delayMs = 0) {
        m_process.start({"/usr/bin/python3", serversDir() + "/sweep_server.py", "--hosts",
                         std::to_string(hosts), "--delay", std::to_string(delayMs)});
    }
    // path on host n (1 to hosts).
    std::string url(int host, const std::string& path) const {
        return "http://127.0.0." + std::to_string(host) + ":" + std::to_string(m_process.port()) +
               path;
    }
    // The most requests in flight at once on host n since the start.
    int maxInFlight(int host) const {
        return stats()["maxInFlight"].value("127.0.0." + std::to_string(host), 0);
    }
    // The most requests in flight at once on all the hosts together.
    int maxInFlightInAll() const { return stats()["maxInFlight"].value("all", 0); }
    // Every request for path: its method and its time in seconds.
    nlohmann::json seen(const std::string& path) const {
        return stats()["seen"].value(path, nlohmann::json::array());
    }

    // Forgets what was counted so far.
    void reset() const { get("/_reset"); }

private:
    nlohmann::json stats() const { return get("/_stats"); }

    nlohmann::json get(const std::string& path) const {
        CURL* h = curl_easy_init();
        std::string body;
        curl_easy_setopt(h, CURLOPT_URL, url(1, path).c_str());
        curl_easy_setopt(
            h, CURLOPT_WRITEFUNCTION, +[](char* d, std::size_t s, std::size_t n, void* out) {
                static_cast<std::string*>(out)->append(d, s * n);
                return s * n;
            });
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
        const CURLcode result = curl_easy_perform(h);
        curl_easy_cleanup(h);
        if (result != CURLE_OK) {
            throw std::runtime_error("the sweep server gave no statistics");
        }
        return nlohmann::json::parse(body);
    }

    ServerProcess m_process;
};

}  // namespace ambrel::test
