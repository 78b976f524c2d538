#include "core/app/recordedupload.h"

#include "core/app/app.h"

namespace ambrel::app {

namespace {
constexpr const char* kWithout = "The upload history cannot be used; uploads go on without it: ";
}  // namespace

history::History* RunHistory::get() {
    if (m_failed) {
        return nullptr;
    }
    if (!m_history) {
        try {
            m_history.emplace(m_app.programFolder());
        } catch (const history::HistoryError& e) {
            failed(e);
            return nullptr;
        }
    }
    return &*m_history;
}

void RunHistory::failed(const history::HistoryError& error) {
    m_history.reset();
    if (!m_failed) {
        m_failed = true;
        m_app.uploadNote(kWithout + std::string(error.what()));
    }
}

bool reusesHistory(Tmyambrel& app, transfer::TargetKind kind) {
    switch (app.historyReuse()) {
        case HistoryReuse::Always:
            return true;
        case HistoryReuse::Never:
            return false;
        case HistoryReuse::Default:
            break;
    }
    if (kind == transfer::TargetKind::Ftp || kind == transfer::TargetKind::Html) {
        return app.generalSettings().reusehistory;
    }
    return true;
}

RecordedUploads::RecordedUploads(Tmyambrel& app, transfer::UploadTarget& target)
    : m_app(app), m_target(target), m_history(app) {}

transfer::UploadedFile RecordedUploads::upload(const std::string& localFile,
                                               const std::string& sourcePath) {
    const history::Digest digest = history::digestFile(localFile);
    if (reusesHistory(m_app, m_target.kind())) {
        if (history::History* h = m_history.get()) {
            try {
                if (const auto known = h->findByContent(digest.sha256, m_target.name())) {
                    m_app.uploadNote(sourcePath + " was uploaded to \"" + m_target.name() +
                                     "\" before (" + known->time +
                                     "): not sent again, its link is " + known->link);
                    return {known->link, known->thumbnail, known->deletion, known->remoteName};
                }
            } catch (const history::HistoryError& e) {
                m_history.failed(e);
            }
        }
    }
    transfer::UploadedFile sent = m_target.upload(localFile, sourcePath);
    // A form whose page held no link gave nothing worth giving again.
    history::History* h = sent.link.empty() ? nullptr : m_history.get();
    if (h != nullptr) {
        history::Record r;
        r.source = sourcePath;
        r.sha256 = digest.sha256;
        r.size = digest.size;
        r.target = m_target.name();
        r.kind = std::string(transfer::targetKindName(m_target.kind()));
        r.remoteName = sent.remoteName;
        r.link = sent.link;
        r.thumbnail = sent.thumbnail;
        r.deletion = sent.deletion;
        try {
            h->record(r);
        } catch (const history::HistoryError& e) {
            m_history.failed(e);
        }
    }
    return sent;
}

}  // namespace ambrel::app
