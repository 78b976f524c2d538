#include "core/transfer/htmltarget.h"

#include "core/platform/ui.h"
#include "core/servers/definition.h"
#include "core/storage/names.h"
#include "core/storage/textfile.h"
#include "core/transfer/textrules.h"
#include "core/transfer/transfers.h"
#include "core/transfer/upload.h"

namespace ambrel::transfer {

HtmlTarget::HtmlTarget(Transfers& transfers, std::string name, std::string definitionPath)
    : UploadTarget(TargetKind::Html, std::move(name), std::move(definitionPath)),
      m_transfers(transfers) {}

UploadedFile HtmlTarget::upload(const std::string& localFile, const std::string& sourcePath) {
    (void)sourcePath;
    UploadedFile file;
    if (m_cutText) {
        file.link = htmluploadfile(m_transfers, definitionPath(), localFile);
        return file;
    }
    const servers::ServerDefinition before{storage::LoadFile(definitionPath())};
    const std::string page =
        upfile(m_transfers, localFile, before.field("topost"), before.field("url"));
    const servers::ServerDefinition def{storage::LoadFile(definitionPath())};
    file.link =
        parsepostresult(page, def.field("beginpost"), def.field("burl"), def.field("endpost"));
    return file;
}

std::string HtmlTarget::freeName(const std::string& sourcePath) {
    return storage::exturlnamewe(sourcePath);
}

void HtmlTarget::remove(const std::string& deletion) {
    (void)deletion;
    throw TargetError("\"" + name() + "\" is an upload form: its answer gave no way to delete " +
                      "the picture on the site");
}

}  // namespace ambrel::transfer
