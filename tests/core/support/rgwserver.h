#pragma once

#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/servers.h"

namespace ambrel::test {

// Ceph's RADOS Gateway on 127.0.0.1 (tests/servers/rgw.sh), a real S3 server that checks
// Signature V4, started once per test program on first use (it takes seconds) and killed
// when the program ends.
class RgwServer {
public:
    struct Answer {
        long status = 0;
        std::string body;
        std::map<std::string, std::string> headers;  // names in lower case
    };

    static RgwServer& shared() {
        static RgwServer server;
        return server;
    }

    const std::string& endpoint() const { return m_endpoint; }
    const std::string& key() const { return m_key; }
    const std::string& secret() const { return m_secret; }

    // A signed request as the test user; path holds the bucket, the key and the query.
    Answer request(const std::string& method, const std::string& path,
                   const std::string& body = "") const {
        Answer answer;
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), &curl_easy_cleanup);
        const std::string url = m_endpoint + path;
        const std::string userpwd = m_key + ":" + m_secret;
        curl_slist* headers = curl_slist_append(nullptr, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
        curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(h.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(h.get(), CURLOPT_AWS_SIGV4, "aws:amz:us-east-1:s3");
        curl_easy_setopt(h.get(), CURLOPT_USERPWD, userpwd.c_str());
        curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers);
        if (method == "HEAD") {
            curl_easy_setopt(h.get(), CURLOPT_NOBODY, 1L);
        }
        if (!body.empty()) {
            curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        }
        curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &answer.body);
        curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, &answer.headers);
        const CURLcode code = curl_easy_perform(h.get());
        curl_slist_free_all(headers);
        if (code != CURLE_OK) {
            throw std::runtime_error(std::string("S3 request failed: ") + curl_easy_strerror(code));
        }
        curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &answer.status);
        return answer;
    }

    // The status of an unsigned GET, as a browser following a link would send it.
    static long anonymousGet(const std::string& url) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h(curl_easy_init(), &curl_easy_cleanup);
        std::string body;
        curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &body);
        long status = 0;
        if (curl_easy_perform(h.get()) == CURLE_OK) {
            curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
        }
        return status;
    }

    // A fresh bucket of that name (names are the test's to keep apart).
    void makeBucket(const std::string& bucket) const {
        const Answer made = request("PUT", "/" + bucket);
        if (made.status != 200) {
            throw std::runtime_error("bucket " + bucket + " not made: " + made.body);
        }
    }

    RgwServer(const RgwServer&) = delete;
    RgwServer& operator=(const RgwServer&) = delete;

private:
    RgwServer() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ambrel-rgw-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no folder for the S3 server");
        }
        m_dir = pattern + "/cluster";
        // WATCH_PID: the daemons go with this program even when it ends without cleaning up.
        const std::string command = "WATCH_PID=" + std::to_string(::getpid()) + " bash '" +
                                    serversDir() + "/rgw.sh' up '" + m_dir + "'";
        FILE* out = ::popen(command.c_str(), "r");
        if (out == nullptr) {
            throw std::runtime_error("rgw.sh did not start");
        }
        char line[512];
        while (::fgets(line, sizeof line, out) != nullptr) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
                text.pop_back();
            }
            const auto eq = text.find('=');
            if (eq == std::string::npos) {
                continue;
            }
            const std::string name = text.substr(0, eq);
            const std::string value = text.substr(eq + 1);
            if (name == "S3_ENDPOINT") {
                m_endpoint = value;
            } else if (name == "S3_KEY") {
                m_key = value;
            } else if (name == "S3_SECRET") {
                m_secret = value;
            }
        }
        if (::pclose(out) != 0 || m_endpoint.empty()) {
            throw std::runtime_error("the S3 server did not come up (logs in " + m_dir + ")");
        }
    }

    ~RgwServer() {
        const std::string command =
            "bash '" + serversDir() + "/rgw.sh' down '" + m_dir + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            std::filesystem::remove(std::filesystem::path(m_dir).parent_path());
        }
    }

    static size_t onBody(char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    }
    static size_t onHeader(char* data, size_t size, size_t count, void* out) {
        const std::string line(data, size * count);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            value.erase(value.find_last_not_of("\r\n ") + 1);
            (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
        }
        return size * count;
    }

    std::string m_dir;
    std::string m_endpoint;
    std::string m_key;
    std::string m_secret;
};

}  // namespace ambrel::test
