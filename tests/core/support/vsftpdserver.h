#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/storage/textfile.h"
#include "support/servers.h"

namespace ambrel::test {

// Debian's vsftpd, the FTP server many hosts run, serving a temporary folder on 127.0.0.1
// with a config of its own. Each connection is handed to a fresh vsftpd in inetd mode by
// tests/servers/inetd.py, which binds the port the system picks.
//
// What works here, as root, without touching the system's users: anonymous logins (user
// "anonymous", any password) chrooted into root(). vsftpd refuses an anonymous root the
// "ftp" user could write, so root() is root's and 0755 and the uploads go to the folder
// kFolder inside it (0777); anon_upload_enable, anon_mkdir_write_enable and
// anon_other_write_enable (DELE) allow what an upload run does there; anon_umask=022 leaves
// the files readable. seccomp_sandbox=NO and isolate=NO (no new namespaces) let it run in a
// container; secure_chroot_dir is an empty folder of the fixture's. Passive ports are the
// system's. Every command and reply goes to log() (log_ftp_protocol). The lines given to
// the constructor are added to the config, e.g. "cmds_denied=SIZE". A file size limit makes
// every store past it fail as on a full disk ("451 Failure writing to local file."), the
// bytes up to it left on the server; the log cannot be written then.
class VsftpdServer {
public:
    static constexpr const char* kBinary = "/usr/sbin/vsftpd";
    static constexpr const char* kUser = "anonymous";
    static constexpr const char* kPassword = "tests@example.org";
    static constexpr const char* kFolder = "pub";

    // Whether the tests can start it; a test without it skips, saying so.
    static bool installed() { return ::access(kBinary, X_OK) == 0; }

    explicit VsftpdServer(const std::vector<std::string>& extraConfig = {},
                          long fileSizeLimit = -1) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ambrel-vsftpd-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_base = pattern + "/";
        namespace fs = std::filesystem;
        fs::create_directory(m_base + "empty");
        fs::create_directory(root());
        fs::create_directory(root() + kFolder);
        fs::permissions(m_base, fs::perms(0755));
        fs::permissions(root(), fs::perms(0755));
        fs::permissions(root() + kFolder, fs::perms(0777));
        std::ofstream config(m_base + "vsftpd.conf");
        config << "listen=NO\nlisten_ipv6=NO\nbackground=NO\n"
               << "anonymous_enable=YES\nlocal_enable=NO\nftp_username=ftp\n"
               << "anon_root=" << root() << "\n"
               << "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
               << "anon_other_write_enable=YES\nanon_umask=022\n"
               << "secure_chroot_dir=" << m_base << "empty\n"
               << "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
               << "syslog_enable=NO\nxferlog_enable=YES\nxferlog_std_format=NO\n"
               << "log_ftp_protocol=YES\nvsftpd_log_file=" << log() << "\n"
               << "dual_log_enable=NO\nuse_localtime=NO\n";
        for (const std::string& line : extraConfig) {
            config << line << "\n";
        }
        config.close();
        std::vector<std::string> argv = {"/usr/bin/python3", serversDir() + "/inetd.py"};
        if (fileSizeLimit >= 0) {
            argv.insert(argv.end(), {"--fsize-limit", std::to_string(fileSizeLimit)});
        }
        argv.insert(argv.end(), {"/usr/sbin/vsftpd", m_base + "vsftpd.conf"});
        m_process.start(argv);
    }
    ~VsftpdServer() {
        m_process.stop();
        std::error_code ec;
        std::filesystem::remove_all(m_base, ec);
    }
    VsftpdServer(const VsftpdServer&) = delete;
    VsftpdServer& operator=(const VsftpdServer&) = delete;

    int port() const { return m_process.port(); }
    std::string root() const { return m_base + "root/"; }
    // The writable folder, as a local path ("…/root/pub/").
    std::string folder() const { return root() + kFolder + "/"; }
    std::string log() const { return m_base + "log.txt"; }
    // Makes a folder below folder() that the anonymous sessions can write, as a local path
    // with its trailing "/".
    std::string makeFolder(const std::string& name) const {
        const std::string made = folder() + name;
        std::filesystem::create_directories(made);
        std::filesystem::permissions(made, std::filesystem::perms(0777));
        return made + "/";
    }

    // How many commands the sessions received that begin with prefix ("NLST", "SIZE a.jpg").
    int count(const std::string& prefix) const {
        const std::string mark = "FTP command: Client \"127.0.0.1\", \"" + prefix;
        std::ifstream in(log());
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            n += line.find(mark) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // Empties the upload folder and the log between tests.
    void reset() {
        for (const auto& item : std::filesystem::directory_iterator(folder())) {
            std::filesystem::remove_all(item.path());
        }
        std::ofstream(log(), std::ios::trunc).close();
    }

private:
    std::string m_base;
    ServerProcess m_process;
};

// An FTP definition file for the server: anonymous, uploads into its writable folder (the
// start folder) and dir below it.
inline void writeVsftpdDefinition(const std::string& file, const std::string& url, int port,
                                  const std::string& dir, bool passive = true) {
    std::ostringstream s;
    s << "<url>" << url << "</url>\r\n<ftp>\r\n<passive>" << (passive ? "y" : "n")
      << "</passive>\r\n<port>" << port << "</port>\r\n<host>127.0.0.1</host>\r\n<login>"
      << VsftpdServer::kUser << "</login>\r\n<pass>" << VsftpdServer::kPassword
      << "</pass>\r\n<dir>" << dir << "</dir>\r\n<notfound>404</notfound>\r\n<startdirr>"
      << VsftpdServer::kFolder << "</startdirr>\r\n";
    storage::writeFileAtomically(file, s.str());
}

}  // namespace ambrel::test
