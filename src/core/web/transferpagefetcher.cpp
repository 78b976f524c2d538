#include "core/web/transferpagefetcher.h"

#include "core/transfer/download.h"
#include "core/transfer/transfers.h"

namespace ambrel::web {

TransferPageFetcher::TransferPageFetcher(transfer::Transfers& transfers) : m_transfers(transfers) {}

FetchedPage TransferPageFetcher::get(const std::string& address) {
    m_transfers.downloadMode = true;
    transfer::HttpSettings settings;
    settings.followRedirects = true;
    const auto client = m_transfers.freshClient(settings, true);
    try {
        std::string text = client->getText(address);
        return {std::move(text), client->lastAddress()};
    } catch (const transfer::HttpError& e) {
        throw FetchError(e.what(), e.code());
    }
}

void TransferPageFetcher::setCredentials(const std::string& user, const std::string& password) {
    transfer::AuthorizationState& auth = m_transfers.authorization();
    auth.user = user;
    auth.password = password;
    auth.answer = 'y';
    auth.changed();
}

FetchedPage TransferPageFetcher::relayb(const std::string& address) {
    FetchedPage page;
    page.text = transfer::relayb(m_transfers, address, &page.address);
    return page;
}

}  // namespace ambrel::web
