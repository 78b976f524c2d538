#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/app/app.h"
#include "core/integration/channel.h"
#include "core/integration/instance.h"

namespace ambrel::app {

// Runs work once the current event is over: after the sender has its answer.
using RunLater = std::function<void(std::function<void()>)>;

// Hand-overs answered but not run yet, in the order they came. Their senders were told the
// texts were taken, so what still waits when the copy ends must run before it goes: an event
// loop that has ended runs none of its queued turns.
class PendingHandOvers {
public:
    // wake asks the event loop for one later turn, which calls runNext().
    explicit PendingHandOvers(std::function<void()> wake) : m_wake(std::move(wake)) {}

    // Queues work for handleChannelMessage; it stays valid as long as this object.
    RunLater later();
    // Runs the oldest waiting work, if any.
    void runNext();
    // Runs all that waits, also work queued while it runs (a message box's own event loop
    // can take more hand-overs). Called when the event loop has ended.
    void drain();
    bool empty() const { return m_work.empty(); }

private:
    std::function<void()> m_wake;
    std::deque<std::function<void()>> m_work;
};

// The running copy's answer to a message on its channel; nullopt refuses it. A hand-over
// text is answered at once and runs as a command through later, since the command may take
// long (an error message waits for the person) and the sender would take silence for a copy
// that is not running; an error the command ends on is shown. A text holding a line break is
// refused in the answer, and the command says so to the person.
std::optional<std::string> handleChannelMessage(Tmyambrel& app, integration::TDuDid2& guard,
                                                integration::MessageKind kind,
                                                const std::string& payload, const RunLater& later);

}  // namespace ambrel::app
