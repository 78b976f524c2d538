#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/servers.h"

namespace ambrel::test {

// A temporary folder with self-signed certificates made by openssl for the TLS servers below;
// each certificate is a pair NAME.pem, NAME.key with a key of its own.
class TestCertificates {
public:
    TestCertificates() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ambrel-certs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_dir = pattern + "/";
    }
    ~TestCertificates() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // Makes NAME's certificate for the common name (once).
    void make(const std::string& name, const std::string& commonName = "localhost") {
        if (std::filesystem::exists(pem(name))) {
            return;
        }
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + commonName +
            " -keyout '" + key(name) + "' -out '" + pem(name) + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("openssl could not make a certificate");
        }
    }
    std::string pem(const std::string& name) const { return m_dir + name + ".pem"; }
    std::string key(const std::string& name) const { return m_dir + name + ".key"; }
    // The SHA-256 fingerprint as openssl prints it ("AB:CD:…").
    std::string fingerprint(const std::string& name) const {
        const std::string out = m_dir + name + ".fp";
        const std::string command =
            "openssl x509 -noout -fingerprint -sha256 -in '" + pem(name) + "' > '" + out + "'";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("openssl could not read a certificate");
        }
        std::string line;
        std::getline(std::ifstream(out), line);
        return line.substr(line.find('=') + 1);
    }

private:
    std::string m_dir;
};

// The folders of a TLS test server: its root, and the certificate it serves, which a test
// may replace between logins (each login reads it again).
class TlsServerFolder {
public:
    TlsServerFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ambrel-ftps-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_base = pattern + "/";
    }
    ~TlsServerFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_base, ec);
    }
    TlsServerFolder(const TlsServerFolder&) = delete;
    TlsServerFolder& operator=(const TlsServerFolder&) = delete;

    const std::string& base() const { return m_base; }
    std::string cert() const { return m_base + "server.pem"; }
    std::string key() const { return m_base + "server.key"; }
    void serve(const TestCertificates& certs, const std::string& name) {
        std::filesystem::copy_file(certs.pem(name), cert(),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(certs.key(name), key(),
                                   std::filesystem::copy_options::overwrite_existing);
    }

private:
    std::string m_base;
};

// Debian's pyftpdlib with explicit TLS (TLS_FTPHandler), serving a temporary root to one user.
class PyFtpsServer : public TlsServerFolder {
public:
    static constexpr const char* kUser = "ann";
    static constexpr const char* kPassword = "pw";

    PyFtpsServer(const TestCertificates& certs, const std::string& name) {
        serve(certs, name);
        std::filesystem::create_directory(root());
        m_process.start({"/usr/bin/python3", serversDir() + "/ftps_server.py", root(), kUser,
                         kPassword, cert(), key(), base() + "log.txt"});
    }
    int port() const { return m_process.port(); }
    std::string root() const { return base() + "root/"; }
    std::vector<std::string> commands() const {
        std::vector<std::string> lines;
        std::ifstream in(base() + "log.txt");
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    ServerProcess m_process;
};

// Debian's vsftpd with ssl_enable=YES and its defaults otherwise (TLS 1.3 offered, session
// reuse required on data connections), anonymous uploads allowed into "up" below its root.
// Started once per connection as inetd would, so it reads its configuration and certificate
// afresh at each login; TLS is required of anonymous logins and their data when `required`.
class VsftpdTlsServer : public TlsServerFolder {
public:
    static constexpr const char* kUser = "anonymous";
    static constexpr const char* kPassword = "guest";

    VsftpdTlsServer(const TestCertificates& certs, const std::string& name, bool required = true) {
        serve(certs, name);
        std::filesystem::create_directories(upload());
        std::filesystem::create_directory(base() + "empty");
        // vsftpd refuses an anonymous root the anonymous user could write to.
        ::chmod(root().c_str(), 0555);
        ::chmod(upload().c_str(), 0777);
        const std::string yesNo = required ? "YES" : "NO";
        std::ofstream(base() + "vsftpd.conf")
            << "listen=NO\nlisten_ipv6=NO\nanonymous_enable=YES\nlocal_enable=NO\n"
            << "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
            << "anon_other_write_enable=YES\n"
            << "no_anon_password=YES\nanon_root=" << root() << "\nseccomp_sandbox=NO\n"
            << "secure_chroot_dir=" << base() << "empty\nxferlog_enable=NO\n"
            << "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=" << yesNo
            << "\nforce_anon_data_ssl=" << yesNo << "\nrsa_cert_file=" << cert()
            << "\nrsa_private_key_file=" << key() << "\n";
        m_process.start({"/usr/bin/python3", serversDir() + "/inetd.py", "/usr/sbin/vsftpd",
                         base() + "vsftpd.conf"});
    }
    int port() const { return m_process.port(); }
    std::string root() const { return base() + "root/"; }
    std::string upload() const { return root() + "up/"; }

private:
    ServerProcess m_process;
};

}  // namespace ambrel::test
