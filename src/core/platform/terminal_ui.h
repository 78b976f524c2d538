#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/platform/ui.h"

namespace ambrel::platform {

// A question that needs a person, asked where none is: the terminal front end runs from a
// script or a service and the command line holds no answer for it.
class NoPersonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The Ui of the terminal front end. Questions are answered from the command line first, else
// asked on the terminal, else they end the command with NoPersonError. Messages go to
// standard error: the ones that say something failed always, the others only on a terminal,
// so a script's output stays quiet. Windows are states the front end answers when shown.
class TerminalUi final : public Ui {
public:
    struct Terminal {
        std::FILE* in = stdin;
        std::FILE* err = stderr;
        bool interactive = false;  // a person can answer: input and standard error are a terminal
        bool statusLine = false;   // standard error is a terminal: a status line can be drawn
        static Terminal detect();
    };

    explicit TerminalUi(Terminal terminal);

    // Answers given on the command line.
    bool assumeYes = false;                      // every yes/no question is answered yes
    std::map<std::string, std::string> answers;  // a prompt's or chooser's caption → its answer
    // The option that answers a prompt, named in the error when no one can answer it.
    std::map<std::string, std::string> answeredBy;

    // Told when a window is shown or hidden. The front end answers a window that commands
    // wait on (Authorization, RemoveOnline, FrameChooser) in onShow by closing it; one still
    // shown afterwards ends the command with NoPersonError.
    std::function<void(Window)> onShow;
    std::function<void(Window)> onHide;
    // Runs at each processEvents, between the slices of a network wait.
    std::function<void()> onEvents;

    // The failure messages, as shown: an error or warning icon, or a text that begins with
    // "Error : ".
    const std::vector<std::string>& failures() const { return m_failures; }
    // The text of the last message of any kind, "" before the first.
    const std::string& lastMessage() const { return m_lastMessage; }
    // A failure the front end found itself: shown and counted like the others.
    void fail(const std::string& text);
    // A line on standard error that tells of no failure, written with or without a terminal.
    void note(const std::string& text) { write(text); }
    // Replaces the status line (a progress bar) on a terminal; "" removes it.
    void setStatus(const std::string& line);
    bool hasStatusLine() const { return m_terminal.statusLine; }
    // A person is there to answer questions.
    bool canAsk() const { return m_terminal.interactive; }

    void message(const std::string& text, const std::string& caption, MessageIcon icon) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;
    std::optional<std::string> prompt(const std::string& caption, const std::string& label,
                                      const std::string& value) override;
    std::optional<std::string> chooseFolder(const std::string& caption,
                                            const std::string& start) override;
    std::vector<std::string> chooseFiles(const std::string& caption) override;

    void showWindow(Window w) override;
    void hideWindow(Window w) override;
    bool isWindowVisible(Window w) const override {
        return m_visible.at(static_cast<std::size_t>(w));
    }

    // Waits as asked: with no window on screen, nothing arrives sooner.
    void processEvents(int maxWaitMs) override;
    void setBusy(bool) override {}

private:
    void write(const std::string& line);
    // One line typed on the terminal, without echo for secrets; nullopt at end of input.
    std::optional<std::string> readLine(const std::string& question, bool secret);

    Terminal m_terminal;
    std::vector<std::string> m_failures;
    std::string m_status;
    std::string m_lastMessage;
    std::array<bool, kWindowCount> m_visible{};
};

}  // namespace ambrel::platform
