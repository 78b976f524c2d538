#pragma once

#include <string>

#include "core/transfer/httpclient.h"

namespace ambrel::transfer {

class Transfers;

// Fetches the address into the file. The file appears (replacing one of that name) only
// when the whole body came; a fetch that failed, broke off or was cancelled leaves no file
// and the folder as it was. Failures of the fetch are reported ("Error : %s"). True when the
// file was written. Throws storage::IoError when no file can be created in its folder.
bool filetodownload(Transfers& transfers, const std::string& url, const std::string& file);

// One GET of the encoded address into the sink, with the authorization flow on a 401 reply:
// the "Authorization required" window (or the credentials written in the address) and one
// retry. Reports its own failures and returns normally: true when the body came whole.
bool DownloadHTTP(Transfers& transfers, const std::string& url, const HttpClient::Sink& sink,
                  const std::string& sinkError = "");

// The authorization retry with the window's user and password; nothing (false) when its
// answer is "n". relayb gives the page text, "" when the retry did not run or failed, and the
// address it came from after redirects in finalAddress when asked.
bool relayh(Transfers& transfers, const std::string& url, const HttpClient::Sink& sink,
            const std::string& sinkError = "");
std::string relayb(Transfers& transfers, const std::string& url,
                   std::string* finalAddress = nullptr);

// Shows "Error : %s" with the message.
void showTransferError(Transfers& transfers, const std::string& message);

}  // namespace ambrel::transfer
