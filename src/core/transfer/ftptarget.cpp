#include "core/transfer/ftptarget.h"

#include <exception>

#include "core/platform/ui.h"
#include "core/servers/definition.h"
#include "core/storage/textfile.h"
#include "core/transfer/transfers.h"

namespace ambrel::transfer {

namespace {

servers::ServerDefinition read(const std::string& definition) {
    return servers::ServerDefinition{storage::LoadFile(definition)};
}

// The folder below base that folder names: an absolute folder stands for itself.
std::string below(const std::string& base, const std::string& folder) {
    if (folder.empty()) {
        return base;
    }
    if (folder.starts_with('/')) {
        return folder;
    }
    return base.ends_with('/') || base.empty() ? base + folder : base + "/" + folder;
}

}  // namespace

FtpTarget::FtpTarget(Transfers& transfers, std::string name, std::string definitionPath)
    : UploadTarget(TargetKind::Ftp, std::move(name), std::move(definitionPath)),
      m_transfers(transfers) {}

FtpTarget::~FtpTarget() = default;

void FtpTarget::prepare() {
    if (m_prepared) {
        return;
    }
    m_exceptionsAtStart = std::uncaught_exceptions();
    m_run.emplace(m_transfers);
    m_directory = ftpprepare(m_transfers, definitionPath());
    m_prepared = true;
}

UploadedFile FtpTarget::upload(const std::string& localFile, const std::string& sourcePath) {
    UploadedFile file;
    file.link = ftpuploadfile(m_transfers, definitionPath(), localFile, sourcePath, m_directory);
    file.remoteName = file.link.substr(file.link.rfind('/') + 1);
    // Where the session stands now, named from where its login started: the handle still
    // names the file when a later run logs in to another start folder.
    const std::string folder =
        below(below(m_transfers.ftp().entryPath(), read(definitionPath()).field("startdirr")),
              m_directory);
    file.deletion = below(folder, file.remoteName);
    return file;
}

std::string FtpTarget::freeName(const std::string& sourcePath) {
    return ftpfreename(m_transfers, sourcePath, m_directory);
}

void FtpTarget::remove(const std::string& deletion) {
    if (deletion.empty()) {
        throw TargetError("\"" + name() + "\" gave no way to delete this upload");
    }
    if (!m_transfers.ftp().connected()) {
        m_transfers.ftpPassword = read(definitionPath()).field("pass");
        if (m_transfers.ftpPassword.empty()) {
            m_transfers.ftpPassword =
                m_transfers.ui()
                    .prompt("Enter a password", "Leave blank for anonymous", "")
                    .value_or("");
        }
        ftpconnect(m_transfers, definitionPath());
    }
    m_transfers.ftp().dele(deletion);
}

void FtpTarget::finish() noexcept {
    if (std::uncaught_exceptions() <= m_exceptionsAtStart) {
        try {
            ftpdisconnect(m_transfers);
        } catch (const std::exception&) {
            // Logging out of a session that already broke off leaves nothing to close.
        }
    }
    m_run.reset();
    m_prepared = false;
}

}  // namespace ambrel::transfer
