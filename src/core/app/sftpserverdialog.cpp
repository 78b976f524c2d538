#include "core/app/sftpserverdialog.h"

#include "core/transfer/ftptrust.h"
#include "core/transfer/sftptarget.h"
#include "core/transfer/transfers.h"

#include "core/web/browseurl.h"

namespace ambrel::app {

SftpServerDialog::SftpServerDialog(Tmyambrel& app)
    : TargetDialog(app, platform::Window::SftpServer, kAddCaption, kEditCaption,
                   web::kSftpServerHelpPage) {}

void SftpServerDialog::chooseKeyFile() {
    const auto chosen = app().services().ui.chooseOpenFile("Choose a private key", "Any file|*");
    if (chosen) {
        m_values.keyFile = *chosen;
    }
}

std::string SftpServerDialog::refusal(bool adding) const {
    return servers::sftpSaveRefusal(app().programFolder(), name(), m_values, adding);
}

std::string SftpServerDialog::definitionText() const {
    return servers::sftpDefinitionText(m_values);
}

void SftpServerDialog::read(const servers::ServerDefinition& definition) {
    m_values = servers::readSftpDefinition(definition);
}

}  // namespace ambrel::app

namespace ambrel::app {

void SftpServerDialog::keepTrust(const std::string& triedFile, const std::string& definitionFile) {
    // The port passed the save checks before the test ran.
    const long port = std::stol(m_values.port);
    transfer::FtpTrustStore store(transfer::sftpTrustFile(app().transfers().trustFile));
    if (const auto trusted = store.find(triedFile, m_values.host, port)) {
        store.keep(definitionFile, m_values.host, port, *trusted);
    }
}

}  // namespace ambrel::app
