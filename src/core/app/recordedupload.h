#pragma once

#include <optional>
#include <string>

#include "core/history/history.h"
#include "core/transfer/target.h"

namespace ambrel::app {

class Tmyambrel;

// The history of the data folder as one run uses it: opened at the first need, and a history
// that cannot be opened said once (through uploadNote), after which the run goes on without.
class RunHistory {
public:
    explicit RunHistory(Tmyambrel& app) : m_app(app) {}
    // Null when the history cannot be used.
    history::History* get();
    // The history failed a read or a write: said once, and no more use of it in the run.
    void failed(const history::HistoryError& error);

private:
    Tmyambrel& m_app;
    std::optional<history::History> m_history;
    bool m_failed = false;
};

// The uploads of one run through a target and the upload history: each upload is recorded
// (source, digest and size of the bytes sent, target, kind, remote name, links, deletion
// handle, time), and bytes already sent to the same target give the recorded link at once
// instead of going up again when reuse is on (see reusesHistory). Reusing and a history that
// cannot be used are said through the Ui and the application's observers (uploadNote); the
// second is said once per run and the uploads go on without it.
class RecordedUploads {
public:
    RecordedUploads(Tmyambrel& app, transfer::UploadTarget& target);
    RecordedUploads(const RecordedUploads&) = delete;
    RecordedUploads& operator=(const RecordedUploads&) = delete;

    // Throws what the target's upload throws; the local file that cannot be read for its
    // digest throws storage::IoError before anything is sent.
    transfer::UploadedFile upload(const std::string& localFile, const std::string& sourcePath);

private:
    Tmyambrel& m_app;
    transfer::UploadTarget& m_target;
    RunHistory m_history;
};

// Whether an upload to a target of this kind gives the recorded link of bytes it already
// holds: the person's choice for this run (ambrel's --reuse, --again) when made, else on for
// the kinds that name files themselves and off for FTP and HTML form targets, which upload
// again under a free name unless the Options switch says otherwise.
bool reusesHistory(Tmyambrel& app, transfer::TargetKind kind);

}  // namespace ambrel::app
