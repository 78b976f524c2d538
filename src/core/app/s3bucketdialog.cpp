#include "core/app/s3bucketdialog.h"

#include "core/storage/textfile.h"

#include "core/web/browseurl.h"

namespace ambrel::app {

std::string s3SaveRefusal(const std::string& programFolder, const std::string& name,
                          const servers::S3Definition& values, bool adding) {
    if (name.find('.') != std::string::npos) {
        return "No dots please";
    }
    if (adding && storage::fileExists(servers::definitionPath(programFolder, name))) {
        return "This name is already in use";
    }
    if (values.linkRoot.empty()) {
        return "Enter a root for your files";
    }
    if (values.endpoint.empty()) {
        return "Enter an endpoint";
    }
    if (values.bucket.empty()) {
        return "Enter a bucket";
    }
    if (values.accessKey.empty()) {
        return "Enter an access key";
    }
    if (name.empty()) {
        return "Enter a name for the output";
    }
    return {};
}

S3BucketDialog::S3BucketDialog(Tmyambrel& app)
    : TargetDialog(app, platform::Window::S3Bucket, kAddCaption, kEditCaption,
                   web::kS3BucketHelpPage) {}

std::string S3BucketDialog::refusal(bool adding) const {
    return s3SaveRefusal(app().programFolder(), name(), m_values, adding);
}

std::string S3BucketDialog::definitionText() const {
    return servers::s3DefinitionText(m_values);
}

void S3BucketDialog::read(const servers::ServerDefinition& definition) {
    m_values = servers::readS3Definition(definition);
}

}  // namespace ambrel::app
