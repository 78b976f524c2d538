#include "core/transfer/target.h"

#include <array>
#include <utility>

#include "core/servers/definition.h"
#include "core/servers/definitionsecrets.h"
#include "core/storage/textfile.h"
#include "core/transfer/apitarget.h"
#include "core/transfer/ftptarget.h"
#include "core/transfer/htmltarget.h"
#include "core/transfer/s3target.h"
#include "core/transfer/sftptarget.h"
#include "core/transfer/transfers.h"

namespace ambrel::transfer {

namespace {
constexpr std::array<std::pair<TargetKind, std::string_view>, 5> kNames = {{
    {TargetKind::Ftp, "ftp"},
    {TargetKind::Html, "html"},
    {TargetKind::Api, "api"},
    {TargetKind::S3, "s3"},
    {TargetKind::Sftp, "sftp"},
}};
}  // namespace

std::string_view targetKindName(TargetKind kind) {
    for (const auto& [k, name] : kNames) {
        if (k == kind) {
            return name;
        }
    }
    return {};
}

bool targetKindFromName(std::string_view name, TargetKind& kind) {
    for (const auto& [k, word] : kNames) {
        if (word == name) {
            kind = k;
            return true;
        }
    }
    return false;
}

bool definitionKind(const servers::ServerDefinition& definition, TargetKind& kind) {
    // A form's fields are free text: one called "ftp", "api" … must not turn it into another
    // kind, so "<html>" wins, then "<ftp>" as the upload has always decided between the two.
    static constexpr std::array<std::pair<std::string_view, TargetKind>, 5> kMarkers = {{
        {"<html>", TargetKind::Html},
        {"<ftp>", TargetKind::Ftp},
        {"<api>", TargetKind::Api},
        {"<s3>", TargetKind::S3},
        {"<sftp>", TargetKind::Sftp},
    }};
    for (const auto& [marker, k] : kMarkers) {
        if (definition.text.find(marker) != std::string::npos) {
            kind = k;
            return true;
        }
    }
    return false;
}

servers::ServerDefinition readTargetDefinition(Transfers& transfers,
                                               const std::string& definitionPath) {
    servers::ServerDefinition definition{storage::LoadFile(definitionPath)};
    if (transfers.secrets != nullptr) {
        definition.text =
            transfers.secrets->open(servers::definitionName(definitionPath), definition.text);
    }
    return definition;
}

std::unique_ptr<UploadTarget> openTarget(Transfers& transfers, const std::string& programFolder,
                                         const std::string& name) {
    return openTargetAt(transfers, name, servers::definitionPath(programFolder, name));
}

std::unique_ptr<UploadTarget> openTargetAt(Transfers& transfers, const std::string& name,
                                           const std::string& path) {
    if (!storage::fileExists(path)) {
        throw TargetError("There is no upload definition named \"" + name + "\"");
    }
    TargetKind kind{};
    if (!definitionKind(servers::ServerDefinition{storage::LoadFile(path)}, kind)) {
        throw TargetError("The upload definition \"" + name +
                          "\" names no kind of target (FTP, HTML form, API, S3 or SFTP)");
    }
    switch (kind) {
        case TargetKind::Ftp:
            return std::make_unique<FtpTarget>(transfers, name, path);
        case TargetKind::Html:
            return std::make_unique<HtmlTarget>(transfers, name, path);
        case TargetKind::Api:
            return makeApiTarget(transfers, name, path);
        case TargetKind::S3:
            return makeS3Target(transfers, name, path);
        case TargetKind::Sftp:
            return makeSftpTarget(transfers, name, path);
    }
    throw TargetError("The upload definition \"" + name + "\" names no kind of target");
}

}  // namespace ambrel::transfer
