#pragma once

#include <string>

#include "core/app/targetdialog.h"
#include "core/servers/sftpform.h"

namespace ambrel::app {

// "Add SFTP server" and "Edit SFTP server": the fields of an SFTP definition.
class SftpServerDialog final : public TargetDialog {
public:
    static constexpr const char* kAddCaption = "Add SFTP server";
    static constexpr const char* kEditCaption = "Edit SFTP server";

    explicit SftpServerDialog(Tmyambrel& app);

    servers::SftpDefinition& values() { return m_values; }
    const servers::SftpDefinition& values() const { return m_values; }

    // The key file chooser: the chosen file becomes the key the login uses.
    void chooseKeyFile();

    std::string refusal(bool adding) const override;
    std::string definitionText() const override;

private:
    void read(const servers::ServerDefinition& definition) override;
    void keepTrust(const std::string& triedFile, const std::string& definitionFile) override;

    servers::SftpDefinition m_values;
};

}  // namespace ambrel::app
