#pragma once

#include <memory>
#include <string>

#include "core/transfer/target.h"
#include "core/transfer/transfers.h"

namespace ambrel::servers {
struct ApiDefinition;
}

namespace ambrel::transfer {

// A picture host's API, as a custom-uploader file describes it (servers/apiform.h): one
// request per file, the link, thumbnail and deletion address read from the answer by its
// templates. The request texts (address, Parameters, Headers, Arguments, Data) may hold
// {filename}, the uploaded file's name, and {base64}, its bytes in base64 (for the hosts that
// take the picture inside a form or JSON field); each is written as its place needs it
// (percent-encoded in the address and query, JSON-escaped in Data).
//
// A run makes one HTTP client of its own, reached by the progress window's cancel and by
// "Stop". The HTTP client's failures (no answer, a cut, a cancel) throw HttpError; a host's
// refusal and a broken definition throw TargetError.
class ApiTarget final : public UploadTarget {
public:
    ApiTarget(Transfers& transfers, std::string name, std::string definitionPath);
    ~ApiTarget() override;
    ApiTarget(const ApiTarget&) = delete;
    ApiTarget& operator=(const ApiTarget&) = delete;

    void prepare() override;
    // A status of 400 or more, or an answer from which the link template gives no text,
    // is refused with the host's own words: the ErrorMessage template when it gives text,
    // else the status line and the answer's first 200 bytes. A link, thumbnail or deletion
    // address that is not an http(s) address on one line is refused too: the answer is
    // hostile or the template wrong. A thumbnail or deletion template that finds nothing
    // gives "" (the host gave none for this file).
    UploadedFile upload(const std::string& localFile, const std::string& sourcePath) override;
    // The host names the file: sourcePath's file name.
    std::string freeName(const std::string& sourcePath) override;
    // A request with the definition's deletion method to the deletion address; the
    // definition's headers (the key) go with it only when the address is on the host the
    // uploads go to. A status of 400 or more is refused with the host's words as above.
    void remove(const std::string& deletion) override;
    void finish() noexcept override;

private:
    servers::ApiDefinition definition() const;
    HttpClient& client();

    Transfers& m_transfers;
    Transfers::Client m_client;
};

std::unique_ptr<UploadTarget> makeApiTarget(Transfers& transfers, std::string name,
                                            std::string definitionPath);

}  // namespace ambrel::transfer
