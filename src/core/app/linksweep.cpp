#include "core/app/linksweep.h"

#include <algorithm>
#include <unordered_map>

#include "core/app/app.h"
#include "core/servers/definition.h"

namespace ambrel::app {

void LinkSweep::run() {
    if (m_running) {
        return;
    }
    m_entries = m_app.pictures().entries();
    m_group = m_app.currentGroup();
    m_rows.clear();
    std::vector<std::string> addresses;
    addresses.reserve(m_entries.size());
    for (const list::Entry& e : m_entries) {
        addresses.push_back(e.path);
    }
    transfer::SweepOptions options;
    options.perHost = perHost;
    options.notFound =
        servers::loadDefinition(m_app.programFolder(), m_app.uploadSettings().current())
            .field("notfound");
    m_sweep = std::make_unique<transfer::Sweep>(std::move(addresses), options);

    const Tmyambrel::RunningWork work(m_app);
    transfer::Transfers& transfers = m_app.transfers();
    // The terminal's Ctrl+C cancels as the progress window's "C" does.
    const transfer::CancelEndsWithTheRun cancelEnds(transfers.progress());
    m_running = true;
    changed();
    try {
        m_sweep->run(
            [this, &transfers] {
                transfers.pump()();
                if (m_app.closing() || transfers.progress().cancelFlag == 'n') {
                    m_sweep->stop();
                }
            },
            [this](std::size_t i) {
                const transfer::Verdict v = m_sweep->verdict(i);
                if (v != transfer::Verdict::Live) {
                    m_rows.push_back({m_entries[i], v, m_sweep->why(i)});
                }
                changed();
            });
    } catch (...) {
        m_running = false;
        changed();
        throw;
    }
    m_running = false;
    changed();
}

void LinkSweep::stop() {
    if (m_sweep) {
        m_sweep->stop();
    }
}

int LinkSweep::removable() const {
    return static_cast<int>(std::count_if(
        m_rows.begin(), m_rows.end(), [](const Row& r) { return transfer::isGone(r.verdict); }));
}

int LinkSweep::removeGone() {
    if (m_running || m_group.empty() || m_app.currentGroup() != m_group) {
        return 0;
    }
    // Each gone row takes one entry of the list that still holds it, wherever it moved
    // since; entries added meanwhile and every unreachable one stay.
    std::unordered_map<std::string, int> gone;
    const auto key = [](const list::Entry& e) { return e.path + '\n' + e.name; };
    for (const Row& r : m_rows) {
        if (transfer::isGone(r.verdict)) {
            ++gone[key(r.entry)];
        }
    }
    list::PictureList& pictures = m_app.pictures();
    std::vector<list::Entry> kept;
    kept.reserve(static_cast<std::size_t>(pictures.size()));
    int removed = 0;
    for (const list::Entry& e : pictures.entries()) {
        const auto it = gone.find(key(e));
        if (it != gone.end() && it->second > 0) {
            --it->second;
            ++removed;
        } else {
            kept.push_back(e);
        }
    }
    if (removed > 0) {
        pictures.assign(std::move(kept));
        m_app.savepicmyfile(m_app.listFileOf(m_group));
    }
    std::erase_if(m_rows, [](const Row& r) { return transfer::isGone(r.verdict); });
    changed();
    return removed;
}

}  // namespace ambrel::app
