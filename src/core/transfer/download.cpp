/*
 * Fetches an HTTP address into a sink or a file, and on a 401 reply gathers credentials and
 * retries once with basic authentication. The credentials come from the authorization window or
 * from the address itself. DownloadHTTP makes the first attempt; relayh and relayb make the retry
 * with the stored user and password, and skip it when the stored answer is 'n'. Fetch failures are
 * shown through showTransferError and become false or an empty text.
 */
#include "core/transfer/download.h"

#include <optional>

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
    // The bytes reach the name only once the whole body came: the first half of a picture
    // under the picture's name would pass for the picture, and an empty file left by a
    // refusal would push the next download of the address to a numbered name.
    std::optional<storage::FileUnderway> underway;
    try {
        underway.emplace(file);
    } catch (const storage::IoError& e) {
        // The error is rethrown with the file's name in front, and the bare reason is kept as the
        // second argument.
        throw storage::IoError("Cannot create file \"" + file + "\". " + e.reason(), e.reason());
    }
    const bool whole = DownloadHTTP(
        transfers, url, [&underway](std::string_view data) { return underway->write(data); },
        "Cannot write file \"" + file + "\"");
    if (!whole) {
        // Without commit() the bytes written so far never reach the name.
        return false;
    }
    try {
        underway->commit();
    } catch (const storage::IoError& e) {
        // A failed commit is reported and turned into false, unlike a failure to create the file,
        // which is thrown.
        showTransferError(transfers, e.what());
        return false;
    }
    return true;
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
        // Only a 401 leads on to the authorization flow; any other HTTP error is shown and ends
        // the download.
        if (e.code() != 401) {
            showTransferError(transfers, e.what());
            return false;
        }
    }
    AuthorizationState& auth = transfers.authorization();
    // With no '@' the address holds no credentials, so the window asks for them. The loop keeps
    // processing UI events until the person closes the window, and this call blocks meanwhile.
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
    // Whichever way the credentials came, a single retry follows; relayh skips it if the stored
    // answer is 'n'.
    return relayh(transfers, url, sink, sinkError);
}

namespace {
// Builds a fresh client for the retry, sending basic authentication with the user and password
// stored in the authorization state.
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
        // This is read after getText, so with redirects followed it is the address the text
        // finally came from.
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
