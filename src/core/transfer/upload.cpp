#include "core/transfer/upload.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/platform/ui.h"
#include "core/servers/definition.h"
#include "core/storage/names.h"
#include "core/storage/text.h"
#include "core/storage/textfile.h"
#include "core/transfer/ftptrust.h"
#include "core/transfer/target.h"
#include "core/transfer/textrules.h"
#include "core/transfer/transfers.h"

namespace ambrel::transfer {

namespace {
servers::ServerDefinition read(const std::string& definition) {
    return servers::ServerDefinition{storage::LoadFile(definition)};
}

// A refusal of SIZE that says the file is not there, in the words of the servers people
// run (pyftpdlib, proftpd, vsftpd, pure-ftpd). Any other refusal ("550 Permission
// denied.", "500 Unknown command") tells nothing about the name.
bool saysNoSuchFile(const FtpClient::Reply& reply) {
    if (reply.code != 550 && reply.code != 450) {
        return false;
    }
    const std::string text = storage::lowerAscii(reply.line);
    for (const char* words :
         {"no such file", "not found", "does not exist", "doesn't exist", "not retrievable",
          "could not get file size", "can't check for file existence"}) {
        if (text.find(words) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The names of the current remote folder, listed once per run.
const std::set<std::string>& listing(Transfers& transfers, const std::string& folder,
                                     const FtpClient::Reply& sizeReply) {
    auto& listings = transfers.ftpRun().listings;
    const auto known = listings.find(folder);
    if (known != listings.end()) {
        return known->second;
    }
    std::vector<std::string> names;
    try {
        names = transfers.ftp().nameList();
    } catch (const FtpError& e) {
        throw FtpError("Cannot tell whether a name is free on the server: SIZE was answered \"" +
                       sizeReply.line + "\" and the listing failed: " + e.what());
    }
    return listings[folder] = std::set<std::string>(names.begin(), names.end());
}

bool nameTaken(Transfers& transfers, const std::string& folder, const std::string& name) {
    const FtpClient::Reply reply = transfers.ftp().command("SIZE " + name);
    if (const auto size = FtpClient::sizeIn(reply)) {
        // An empty file counts as free, as an interrupted upload leaves one.
        return *size >= 1;
    }
    if (saysNoSuchFile(reply)) {
        return false;
    }
    return listing(transfers, folder, reply).contains(name);
}

// What a failed store left under the name goes: a later run would take an empty file for
// a free name and the link would show nothing. Done as well as it can be; the store's error
// is what the run reports.
void removeFailedStore(Transfers& transfers, const std::string& definition,
                       const std::string& uploadDirectory, const std::string& name) {
    FtpClient& ftp = transfers.ftp();
    try {
        if (!ftp.connected()) {
            if (ftp.endedOnRequest()) {
                return;  // the person ended the session: no login behind their back
            }
            ftpconnect(transfers, definition);
            if (!uploadDirectory.empty()) {
                ftp.cwd(uploadDirectory);
            }
        }
        ftp.command("DELE " + name);
    } catch (const std::exception&) {
        // The name stays taken by what is left; the store's error says why.
    }
}
}  // namespace

FtpRun::FtpRun(Transfers& transfers) : m_transfers(transfers) {
    ++m_transfers.ftpRun().depth;
}

FtpRun::~FtpRun() {
    Transfers::FtpRunState& run = m_transfers.ftpRun();
    if (--run.depth == 0) {
        run.listings.clear();
        run.lock.reset();
    }
}

long portNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    long value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= 65535; ++i) {
        value = value * 10 + (text[i] - '0');
        any = true;
    }
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    if (!any || i != text.size() || value > 65535) {
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    }
    return value;
}

void ftpconnect(Transfers& transfers, const std::string& definition) {
    FtpSettings settings;
    settings.passive = read(definition).field("passive") == "y";
    settings.port = portNumber(read(definition).field("port"));
    settings.host = read(definition).field("host");
    settings.user = read(definition).field("login");
    settings.password = transfers.ftpPassword;
    settings.tls = ftpTlsMode(read(definition).field("tls"));
    FtpClient& ftp = transfers.ftp();
    transfers.ui().processEvents(0);
    const bool kept = ftp.connected();
    ftpLoginTrusted(transfers, definition, settings);
    if (!kept && ftp.secured() && !settings.passive) {
        transfers.ui().message("Active mode does not work over TLS: the files go to " +
                                   settings.host + " in passive mode.",
                               kMessageCaption, platform::MessageIcon::Information);
    }
    if (kept && !ftp.entryPath().empty()) {
        // A session kept from a run that ended on an error is where that run left it; the
        // folders below are named from where a login starts.
        ftp.cwd(ftp.entryPath());
    }
    const std::string start = read(definition).field("startdirr");
    if (!start.empty()) {
        ftp.cwd(start);
    }
    transfers.ui().processEvents(0);
}

bool FTPDirectoryExists(Transfers& transfers, const std::string& folder) {
    FtpClient& ftp = transfers.ftp();
    try {
        ftp.connect();
    } catch (const FtpError&) {
        return false;
    }
    const std::string here = ftp.pwd();
    const bool exists = ftp.command("CWD " + folder).code / 100 == 2;
    ftp.cwd(here);
    return exists;
}

void ftpdisconnect(Transfers& transfers) {
    transfers.ftp().disconnect();
}

std::string ftpprepare(Transfers& transfers, const std::string& definition) {
    platform::Ui& ui = transfers.ui();
    transfers.ftpPassword = readTargetDefinition(transfers, definition).field("pass");
    if (transfers.ftpPassword.empty()) {
        transfers.ftpPassword =
            ui.prompt("Enter a password", "Leave blank for anonymous", "").value_or("");
    }
    std::string directory = read(definition).field("dir");
    if (directory.empty()) {
        directory = ui.prompt("Enter a directory", "Leave blank for none", "").value_or("");
    }
    Transfers::FtpRunState& run = transfers.ftpRun();
    if (!run.lock) {
        const servers::ServerDefinition def = read(definition);
        const std::string target = def.field("host") + "\n" + def.field("port") + "\n" +
                                   def.field("login") + "\n" + def.field("startdirr") + "\n" +
                                   directory;
        run.lock = std::make_unique<TargetLock>(TargetLock::ftpLockFile(definition, target), ui);
    }
    run.listings.clear();
    ftpconnect(transfers, definition);
    if (!directory.empty()) {
        if (!FTPDirectoryExists(transfers, directory)) {
            transfers.ftp().mkd(directory);
            ui.processEvents(0);
        }
        transfers.ftp().cwd(directory);
    }
    return directory;
}

std::string ftpfreename(Transfers& transfers, const std::string& sourcePath,
                        const std::string& uploadDirectory) {
    const std::string source = storage::exturlnamewe(sourcePath);
    std::string name = source;
    for (std::uint64_t j = 1;; ++j) {
        if (!nameTaken(transfers, uploadDirectory, name)) {
            break;
        }
        // A server that gives every name a size would keep the search going for ever.
        if (j > kMaxNumberedNames) {
            std::string message = "No free name for \"";
            message.append(source).append(
                "\" on the server: it gives a size for every name up to \"");
            message.append(name).append("\"");
            throw FtpError(message);
        }
        name = numberedName(source, j);
    }
    return name;
}

std::string ftpuploadfile(Transfers& transfers, const std::string& definition,
                          const std::string& localFile, const std::string& sourcePath,
                          const std::string& uploadDirectory) {
    FtpClient& ftp = transfers.ftp();
    const std::string name = ftpfreename(transfers, sourcePath, uploadDirectory);
    try {
        ftp.stor(localFile, name);
    } catch (const FtpError&) {
        removeFailedStore(transfers, definition, uploadDirectory, name);
        throw;
    }
    const auto listed = transfers.ftpRun().listings.find(uploadDirectory);
    if (listed != transfers.ftpRun().listings.end()) {
        listed->second.insert(name);
    }
    transfers.ui().processEvents(0);
    const std::string root = read(definition).field("url");
    std::string link =
        uploadDirectory.empty() ? root + "/" + name : root + "/" + uploadDirectory + "/" + name;
    transfers.ui().processEvents(0);
    return link;
}

std::string upfile(Transfers& transfers, const std::string& localFile,
                   const std::string& fieldsText, const std::string& postUrl) {
    std::vector<FormPart> parts;
    // The file part says no more than a browser would: the file's own name, not the folders
    // it sits in, and the type of the picture it holds.
    const std::string fileName = localFile.substr(localFile.rfind('/') + 1);
    for (const PostField& field : readPostFields(fieldsText)) {
        FormPart part;
        if (isPictureField(field)) {
            part.name = field.value;
            part.isFile = true;
            part.filePath = localFile;
            part.fileName = fileName;
            part.contentType = pictureContentType(fileName);
        } else {
            part.name = field.name;
            part.value = field.value;
        }
        parts.push_back(std::move(part));
    }
    transfers.downloadMode = true;
    return transfers.mainClient().postMultipart(postUrl, parts);
}

std::string htmluploadfile(Transfers& transfers, const std::string& definition,
                           const std::string& localFile) {
    const std::string page = upfile(transfers, localFile, read(definition).field("topost"),
                                    read(definition).field("url"));
    transfers.ui().processEvents(0);
    const servers::ServerDefinition def = read(definition);
    std::string link =
        parsepostresult(page, def.field("beginpost"), def.field("burl"), def.field("endpost"));
    return removeAll(std::move(link), def.field("cuturl"));
}

}  // namespace ambrel::transfer
