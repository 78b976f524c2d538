#pragma once

#include <memory>

#include "core/transfer/target.h"

namespace ambrel::app {

class Tmyambrel;

// The target of the current server definition; null when its file names no kind (or is
// missing), which the uploading commands have always taken as nothing to send to. Throws
// transfer::TargetError for a kind this build cannot reach.
std::unique_ptr<transfer::UploadTarget> currentTarget(Tmyambrel& app);

// The Upload command (fxupload): every selected entry to the current server definition, the
// link of each uploaded picture added to the list. Local entries are sent as they are, web
// entries fetched into "temp/" first. FTP, HTTP and file errors end the run by throwing, the
// links added so far staying; a web entry that cannot be fetched ends it quietly. An FTP
// error while an entry is sent names that entry ("Failed: PATH") and the selected entries
// after it ("Not sent:", one per line) below the server's reply. Runs of this data folder to
// one FTP target take turns (transfer::FtpRun). Each upload goes through the upload history
// (RecordedUploads).
void fxupload(Tmyambrel& app);

}  // namespace ambrel::app
