#include "core/transfer/download.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "core/platform/ui.h"
#include "core/storage/textfile.h"
#include "core/transfer/textrules.h"
#include "core/transfer/transfers.h"

namespace ambrel::transfer {

void showTransferError(Transfers& transfers, const std::string& message) {
    transfers.ui().message("Error : " + message, kMessageCaption,
                           platform::MessageIcon::Information);
}

bool filetodownload(Transfers& transfers, const std::string& url, const std::string& file) {
    std::FILE* stream = std::fopen(file.c_str(), "wb");
    if (stream == nullptr) {
        throw storage::IoError("Cannot create file \"" + file + "\". " + std::strerror(errno));
    }
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> owner(stream, &std::fclose);
    const std::string writeError = "Cannot write file \"" + file + "\"";
    const bool whole = DownloadHTTP(
        transfers, url,
        [stream](std::string_view data) {
            return std::fwrite(data.data(), 1, data.size(), stream) == data.size();
        },
        writeError);
    // The first half of a picture under the picture's name would pass for the picture. What
    // the person cancelled is theirs to keep as far as it came.
    if (!whole && transfers.progress().cancelFlag != 'n' && std::fflush(stream) == 0) {
        [[maybe_unused]] const int emptied = ::ftruncate(::fileno(stream), 0);
    }
    return whole;
}

bool DownloadHTTP(Transfers& transfers, const std::string& url, const HttpClient::Sink& sink,
                  const std::string& sinkError) {
    transfers.downloadMode = false;
    HttpSettings settings;
    settings.followRedirects = true;
    const auto client = transfers.freshClient(settings, true);
    try {
        client->get(urlencode(url), sink, sinkError);
        return true;
    } catch (const HttpError& e) {
        if (e.code() != 401) {
            showTransferError(transfers, e.what());
            return false;
        }
    }
    AuthorizationState& auth = transfers.authorization();
    if (url.find('@') == std::string::npos) {
        platform::Ui& ui = transfers.ui();
        auth.answer = 'y';
        auth.changed();
        ui.showWindow(platform::Window::Authorization);
        while (ui.isWindowVisible(platform::Window::Authorization)) {
            ui.processEvents(200);
        }
    } else {
        const Credentials c = credentialsFromUrl(url);
        auth.user = c.user;
        auth.password = c.password;
        auth.answer = 'y';
        auth.changed();
    }
    return relayh(transfers, url, sink, sinkError);
}

namespace {
Transfers::Client retryClient(Transfers& transfers) {
    const AuthorizationState& auth = transfers.authorization();
    HttpSettings settings;
    settings.followRedirects = true;
    settings.basicAuth = true;
    settings.user = auth.user;
    settings.password = auth.password;
    return transfers.freshClient(settings, true);
}
}  // namespace

bool relayh(Transfers& transfers, const std::string& url, const HttpClient::Sink& sink,
            const std::string& sinkError) {
    if (transfers.authorization().answer == 'n') {
        return false;
    }
    const auto client = retryClient(transfers);
    try {
        client->get(urlencode(url), sink, sinkError);
        return true;
    } catch (const HttpError& e) {
        showTransferError(transfers, e.what());
        return false;
    }
}

std::string relayb(Transfers& transfers, const std::string& url, std::string* finalAddress) {
    if (transfers.authorization().answer == 'n') {
        return {};
    }
    const auto client = retryClient(transfers);
    try {
        std::string text = client->getText(urlencode(url));
        if (finalAddress != nullptr) {
            *finalAddress = client->lastAddress();
        }
        return text;
    } catch (const HttpError& e) {
        showTransferError(transfers, e.what());
        return {};
    }
}

}  // namespace ambrel::transfer
