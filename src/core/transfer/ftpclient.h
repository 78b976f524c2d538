#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/transfer/certificate.h"
#include "core/transfer/curlrunner.h"
#include "core/transfer/progress.h"

namespace ambrel::transfer {

// A refused FTP command or a failed connection; the message is the server's reply line
// ("550 No such file") or libcurl's text when no reply came.
class FtpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Explicit TLS on the control and data connections: never asked for, asked for with a plain
// session when the server does not offer it, or required (no plain login ever).
enum class FtpTls { Off, Try, Require };

// The mode a definition's "tls" value names; anything but "off" and "require" (a file that
// does not say) is Try.
FtpTls ftpTlsMode(const std::string& value);

struct FtpSettings {
    std::string host;
    long port = 21;
    std::string user;
    std::string password;
    bool passive = true;  // PASV before each data transfer; PORT otherwise
    FtpTls tls = FtpTls::Try;
    // The public key the server must show ("sha256//base64"), trusted by the person in place
    // of a certificate this system cannot verify. With a pin TLS is required: a server that
    // no longer offers it is not logged in to in plain.
    std::string pinnedKey;
};

// One FTP session over libcurl: logged in once, then every command runs on the same control
// connection, in the current remote folder, until disconnect(). The server is asked for
// explicit TLS (AUTH TLS) as the settings say. Data connections of a TLS session are always
// passive: active mode over TLS fails in the libcurl this runs on.
class FtpClient {
public:
    struct Reply {
        int code = 0;
        std::string line;  // the reply's last line, as the server sent it
    };

    explicit FtpClient(Pump pump, TransferEvents* events = nullptr);
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Used by the next connect(); a connected session keeps the settings it logged in with.
    void setSettings(FtpSettings settings) { m_settings = std::move(settings); }
    const FtpSettings& settings() const { return m_settings; }
    bool connected() const { return m_connected; }
    // The folder the session logged in to, as the server named it; empty when it did not.
    const std::string& entryPath() const { return m_entryPath; }

    // Connects and logs in (and switches to binary transfers). Throws FtpError.
    void connect();
    // The current remote folder. Throws FtpError.
    std::string pwd();
    // Throws FtpError with the server's reply when the command is refused.
    void cwd(const std::string& folder);
    void mkd(const std::string& folder);
    void dele(const std::string& name);
    // The size the server reports, nullopt when it answers without one.
    std::optional<std::int64_t> size(const std::string& name);
    // The size a reply to SIZE holds, nullopt when it is no 213 reply with a number.
    static std::optional<std::int64_t> sizeIn(const Reply& reply);
    // The names in the current remote folder (NLST), as the server gives them. Throws
    // FtpError when the listing is refused or fails.
    std::vector<std::string> nameList();
    // Stores the local file under the name in the current remote folder. Throws FtpError, as
    // command() does.
    void stor(const std::string& localFile, const std::string& remoteName);
    // Whether the last session ended because disconnect() asked for it during a command (the
    // person's "Stop"), rather than by a failure.
    bool endedOnRequest() const { return m_endedOnRequest; }
    // Any command; the reply whatever its code. Throws FtpError when the session fails, and
    // with kNotConnected when no session is open: only connect() logs in.
    Reply command(const std::string& text);

    // The server's certificate, read over a connection of its own that ends right after the
    // TLS handshake: nothing is sent in it, not even the user name. Throws FtpError when the
    // server offers no TLS or the certificate cannot be read.
    PeerCertificate peerCertificate();
    // libcurl's result of the last command or login: CURLE_PEER_FAILED_VERIFICATION when
    // the certificate could not be verified, CURLE_SSL_PINNEDPUBKEYNOTMATCH when it did not
    // show the pinned key.
    CURLcode lastResult() const { return m_lastResult; }
    // The session runs over TLS: the server accepted AUTH.
    bool secured() const { return m_secured; }

    // Ends the session (QUIT when possible). A transfer under way is cut and fails.
    void disconnect();
    bool busy() const { return m_runner.running(); }

    // Every command sent on the control connection, for the curious and the tests.
    const std::vector<std::string>& sentCommands() const { return m_sent; }

    static constexpr const char* kNotConnected = "Not connected to the FTP server";

private:
    struct Run;
    Reply send(const std::string& text);
    std::string baseUrl() const;
    Reply perform(Run& run);
    void lost();

    Pump m_pump;
    TransferEvents* m_events;
    FtpSettings m_settings;
    FtpSettings m_session;  // what the connected session logged in with
    CurlRunner m_runner;
    bool m_connected = false;
    bool m_dropRequested = false;
    bool m_performing = false;
    bool m_secured = false;
    CURLcode m_lastResult = CURLE_OK;
    bool m_endedOnRequest = false;
    std::string m_entryPath;
    std::vector<std::string> m_sent;
};

}  // namespace ambrel::transfer
