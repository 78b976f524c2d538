#include "core/transfer/transfers.h"

#include <algorithm>

#include "core/platform/ui.h"

namespace ambrel::transfer {

Transfers::Transfers(platform::Ui& ui) : m_ui(ui), m_pump([&ui] { ui.processEvents(0); }) {
    m_httpNotifications = std::make_unique<ProgressNotifications>(
        m_progress, m_ui, ProgressNotifications::Kind::Http, [this] {
            // Drops what the main client left open; the transfer under way is another
            // client's and goes on.
            if (!downloadMode) {
                m_mainClient->closeConnection();
            }
        });
    m_ftpNotifications =
        std::make_unique<ProgressNotifications>(m_progress, m_ui, ProgressNotifications::Kind::Ftp);
    HttpSettings main;
    main.browserHeaders = true;
    main.followRedirects = true;
    m_mainClient = std::make_unique<HttpClient>(main, m_pump, m_httpNotifications.get());
    m_ftp = std::make_unique<FtpClient>(m_pump, m_ftpNotifications.get());
}

Transfers::Client Transfers::freshClient(HttpSettings settings, bool notifications) {
    auto made = std::make_unique<HttpClient>(std::move(settings), m_pump,
                                             notifications ? m_httpNotifications.get() : nullptr);
    m_live.push_back(made.get());
    return Client(made.release(), Release{this});
}

void Transfers::Release::operator()(HttpClient* client) const {
    std::erase(owner->m_live, client);
    delete client;  // NOLINT(cppcoreguidelines-owning-memory): the handle owns it
}

void Transfers::cancel() {
    m_progress.cancelFlag = 'n';
    m_mainClient->closeConnection();
    m_ui.hideWindow(platform::Window::Progress);
    m_progress.changed();
}

void Transfers::stop() {
    m_mainClient->closeConnection();
    m_ftp->disconnect();
    for (HttpClient* client : m_live) {
        client->closeConnection();
    }
}

}  // namespace ambrel::transfer
