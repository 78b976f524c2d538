#pragma once

#include "core/web/pagefetch.h"

namespace ambrel::transfer {
class Transfers;
}

namespace ambrel::web {

// Pages fetched the way every other transfer of the run goes: a fresh client per request
// with redirects followed and none of the program's own headers, the download mode flag on,
// "Stop" and the progress window's cancel reaching it, and the authorization retry reading
// the "Authorization required" window's fields.
class TransferPageFetcher final : public PageFetcher {
public:
    explicit TransferPageFetcher(transfer::Transfers& transfers);

    FetchedPage get(const std::string& address) override;
    // Fills the authorization window's fields, as typed there, and asks for the retry.
    void setCredentials(const std::string& user, const std::string& password) override;
    // The retry reports its own failure and gives an empty page, as every retry does; an
    // answer "n" from the window gives an empty page without a request.
    FetchedPage relayb(const std::string& address) override;

private:
    transfer::Transfers& m_transfers;
};

}  // namespace ambrel::web
