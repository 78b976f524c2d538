#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/list/picturelist.h"
#include "core/transfer/sweep.h"

namespace ambrel::app {

class Tmyambrel;

// The "Sweep" window's state: the link-health sweep of the list shown (a group's entries),
// its counts as they come, the entries that are not live, and "Remove these".
class LinkSweep {
public:
    struct Row {
        list::Entry entry;
        transfer::Verdict verdict = transfer::Verdict::Pending;
        std::string why;
    };

    explicit LinkSweep(Tmyambrel& app) : m_app(app) {}

    // Requests in flight to one host (the terminal's --jobs).
    int perHost = 8;
    // Told whenever the counts or the rows change; the window redraws from them.
    std::function<void()> onChanged;

    // Checks every entry of the list shown, the windows kept live between slices, until all
    // are decided, stop() is called or the program closes. The current definition's
    // not-found code counts as dead beside 404 and 410. Throws what ends the command.
    void run();
    void stop();
    bool running() const { return m_running; }
    bool stopped() const { return m_sweep && m_sweep->stopped(); }
    // The group swept ("" before the first run).
    const std::string& group() const { return m_group; }

    int total() const { return m_sweep ? static_cast<int>(m_sweep->size()) : 0; }
    transfer::SweepCounts counts() const {
        return m_sweep ? m_sweep->counts() : transfer::SweepCounts{};
    }
    // Every entry decided not live, in the order the verdicts came; a picture first live
    // and then found to be its host's placeholder comes when it is found so.
    const std::vector<Row>& rows() const { return m_rows; }
    // How many of the rows "Remove these" would remove.
    int removable() const;

    // "Remove these": the dead, placeholder and not-a-picture entries leave the list, which
    // is saved once; unreachable ones stay. Only while the swept group is still the one
    // shown (else nothing changes and 0 comes back); answers how many left.
    int removeGone();

private:
    void changed() const {
        if (onChanged) {
            onChanged();
        }
    }

    Tmyambrel& m_app;
    std::unique_ptr<transfer::Sweep> m_sweep;
    std::vector<list::Entry> m_entries;
    std::vector<Row> m_rows;
    std::string m_group;
    bool m_running = false;
};

}  // namespace ambrel::app
