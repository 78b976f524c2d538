#pragma once

#include <string>

#include "core/transfer/target.h"

namespace ambrel::transfer {

// A site's upload form behind the upload-target interface: the file posted with the
// definition's fields, the link cut out of the page that answers. A form's answer names no
// way to delete the picture, so uploads carry no deletion handle.
class HtmlTarget final : public UploadTarget {
public:
    HtmlTarget(Transfers& transfers, std::string name, std::string definitionPath);

    // Off: the link is left as the page gives it, the definition's "Remove from the string"
    // text still in it (what an upload of a picture tool's made file has always added).
    void setCutText(bool on) { m_cutText = on; }

    void prepare() override {}
    UploadedFile upload(const std::string& localFile, const std::string& sourcePath) override;
    // The site names the file: sourcePath's own file name is all that can be told.
    std::string freeName(const std::string& sourcePath) override;
    void remove(const std::string& deletion) override;
    void finish() noexcept override {}

private:
    Transfers& m_transfers;
    bool m_cutText = true;
};

}  // namespace ambrel::transfer
