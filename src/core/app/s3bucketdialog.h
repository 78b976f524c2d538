#pragma once

#include <string>

#include "core/app/targetdialog.h"
#include "core/servers/s3form.h"

namespace ambrel::app {

// The message of the first check that refuses to save an S3 definition, in the order the
// person reads the fields: a dot in the name, (adding) a definition of that name exists, an
// empty link root, endpoint, bucket, access key and, last, an empty name. "" when it may be
// saved. An empty secret is asked once a run; an empty region signs as "us-east-1".
std::string s3SaveRefusal(const std::string& programFolder, const std::string& name,
                          const servers::S3Definition& values, bool adding);

// "Add S3 bucket" and "Edit S3 bucket": the fields of an S3-compatible bucket.
class S3BucketDialog final : public TargetDialog {
public:
    static constexpr const char* kAddCaption = "Add S3 bucket";
    static constexpr const char* kEditCaption = "Edit S3 bucket";

    explicit S3BucketDialog(Tmyambrel& app);

    servers::S3Definition& values() { return m_values; }
    const servers::S3Definition& values() const { return m_values; }

    std::string refusal(bool adding) const override;
    std::string definitionText() const override;

private:
    void read(const servers::ServerDefinition& definition) override;

    servers::S3Definition m_values;
};

}  // namespace ambrel::app
