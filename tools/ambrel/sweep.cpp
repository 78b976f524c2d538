// ambrel sweep: the link-health sweep of a group, as the window's "Sweep" runs it.
#include <chrono>
#include <cstdio>

#include "core/app/linksweep.h"
#include "session.h"

namespace ambrel::cli {

namespace {

std::string progressLine(const app::LinkSweep& sweep) {
    const transfer::SweepCounts c = sweep.counts();
    const int total = std::max(1, sweep.total());
    const int width = 30;
    const int done = c.done * width / total;
    return "[" + std::string(static_cast<std::size_t>(done), '#') +
           std::string(static_cast<std::size_t>(width - done), ' ') + "] " +
           std::to_string(c.done) + "/" + std::to_string(sweep.total()) + "  live " +
           std::to_string(c.live) + "  dead " + std::to_string(c.dead) + "  disguised " +
           std::to_string(c.disguised) + "  unreachable " + std::to_string(c.unreachable);
}

}  // namespace

void Session::sweep() {
    if (!loadGroup()) {
        return;
    }
    app::LinkSweep sweep(*m_app);
    sweep.perHost = m_options.jobs;
    using Clock = std::chrono::steady_clock;
    auto drawn = Clock::time_point();
    if (m_ui.hasStatusLine()) {
        sweep.onChanged = [&] {
            // A line a tenth of a second is all a person can read.
            if (Clock::now() - drawn >= std::chrono::milliseconds(100) || !sweep.running()) {
                drawn = Clock::now();
                m_ui.setStatus(progressLine(sweep));
            }
        };
    }
    sweep.run();
    m_ui.setStatus("");
    const transfer::SweepCounts c = sweep.counts();
    const bool interrupted = sweep.stopped();
    const bool remove = m_options.removeGone && !interrupted;
    int removed = 0;
    if (remove) {
        removed = sweep.removable();
    }
    for (const app::LinkSweep::Row& row : sweep.rows()) {
        const std::string verdict = transfer::verdictName(row.verdict);
        result(verdict + "\t" + row.why + "\t" + row.entry.path,
               {{"name", row.entry.name},
                {"path", row.entry.path},
                {"verdict", verdict},
                {"why", row.why},
                {"removed", remove && transfer::isGone(row.verdict)}});
    }
    if (remove && removed > 0) {
        removed = sweep.removeGone();
    }
    m_extra["checked"] = c.done;
    m_extra["live"] = c.live;
    m_extra["dead"] = c.dead;
    m_extra["disguised"] = c.disguised;
    m_extra["unreachable"] = c.unreachable;
    m_extra["removed"] = removed;
    m_extra["stopped"] = interrupted;
    if (interrupted) {
        m_ui.fail("The sweep was stopped after " + std::to_string(c.done) + " of " +
                  std::to_string(sweep.total()) + " entries");
        return;
    }
    const bool notLiveLeft = c.unreachable > 0 || (!remove && c.done > c.live);
    m_status = notLiveLeft ? 3 : 0;
}

}  // namespace ambrel::cli
