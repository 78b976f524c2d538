/*
 * Puts the Ui on a terminal. Output goes to stderr, each line prefixed "ambrel: ", around a
 * one-line status that is rewritten in place. Answers come from the answers map, then from a
 * person at stdin, and otherwise a NoPersonError is thrown. Windows are only recorded as visible
 * or hidden, with onShow and onHide as hooks. The windows that need a person throw when they are
 * shown unless a hook has hidden them again.
 */
#include "core/platform/terminal_ui.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace ambrel::platform {

namespace {

// Lower-cases only ASCII letters in its own copy of the text before searching.
bool holdsNoCase(std::string text, const std::string& word) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text.find(word) != std::string::npos;
}

bool isWaitedOn(Window w) {
    return w == Window::Authorization || w == Window::RemoveOnline || w == Window::FrameChooser;
}

}  // namespace

TerminalUi::Terminal TerminalUi::Terminal::detect() {
    Terminal t;
    const bool errTty = ::isatty(STDERR_FILENO) == 1;
    // Questions need stdin and stderr both to be terminals; the status line needs only stderr.
    t.interactive = errTty && ::isatty(STDIN_FILENO) == 1;
    t.statusLine = errTty;
    return t;
}

TerminalUi::TerminalUi(Terminal terminal) : m_terminal(terminal) {}

void TerminalUi::write(const std::string& line) {
    // The status is cleared before the line and redrawn after it, so the message never mixes with
    // the status text.
    const std::string status = m_status;
    setStatus("");
    std::fprintf(m_terminal.err, "ambrel: %s\n", line.c_str());
    std::fflush(m_terminal.err);
    setStatus(status);
}

void TerminalUi::fail(const std::string& text) {
    m_failures.push_back(text);
    write(text);
}

void TerminalUi::setStatus(const std::string& line) {
    if (!m_terminal.statusLine || line == m_status) {
        return;
    }
    // Back to the line's start, the new text, and blanks over what the old one left.
    std::string out = "\r" + line;
    if (line.size() < m_status.size()) {
        out.append(m_status.size() - line.size(), ' ');
        out += "\r" + line;
    }
    if (line.empty()) {
        out += "\r";
    }
    std::fputs(out.c_str(), m_terminal.err);
    std::fflush(m_terminal.err);
    m_status = line;
}

void TerminalUi::message(const std::string& text, const std::string& caption, MessageIcon icon) {
    (void)caption;
    m_lastMessage = text;
    // Errors, warnings and texts starting with "Error : " are recorded as failures and always
    // printed. Other messages are printed only when stderr is a terminal.
    if (icon == MessageIcon::Error || icon == MessageIcon::Warning ||
        text.starts_with("Error : ")) {
        fail(text);
    } else if (m_terminal.statusLine) {
        write(text);
    }
}

std::optional<std::string> TerminalUi::readLine(const std::string& question, bool secret) {
    const std::string status = m_status;
    setStatus("");
    std::fprintf(m_terminal.err, "%s", question.c_str());
    std::fflush(m_terminal.err);
    const int fd = ::fileno(m_terminal.in);
    termios saved{};
    // Echo is turned off only when the terminal settings could be read. The newline is then
    // printed by hand, because the Enter key was not echoed.
    const bool hide = secret && ::tcgetattr(fd, &saved) == 0;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(fd, TCSANOW, &quiet);
    }
    std::string line;
    int c = 0;
    while ((c = std::fgetc(m_terminal.in)) != EOF && c != '\n') {
        line += static_cast<char>(c);
    }
    if (hide) {
        ::tcsetattr(fd, TCSANOW, &saved);
        std::fputs("\n", m_terminal.err);
    }
    setStatus(status);
    // End of input with nothing typed means no answer; end of input after some text returns that
    // text. A trailing \r from CRLF input is dropped.
    if (c == EOF && line.empty()) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

bool TerminalUi::askYesNo(const std::string& text, const std::string& caption) {
    if (assumeYes) {
        return true;
    }
    if (!m_terminal.interactive) {
        throw NoPersonError("\"" + text + "\" (" + caption +
                            ") needs an answer and no one is at a terminal: give --yes");
    }
    const std::optional<std::string> answer = readLine(caption + ": " + text + " [y/N] ", false);
    // Only "y", "Y" and "yes" count as yes, so end of input answers no.
    return answer && (*answer == "y" || *answer == "Y" || *answer == "yes");
}

std::optional<std::string> TerminalUi::prompt(const std::string& caption, const std::string& label,
                                              const std::string& value) {
    // An answer given for this caption wins over both the terminal and the check for a person.
    if (const auto it = answers.find(caption); it != answers.end()) {
        return it->second;
    }
    if (!m_terminal.interactive) {
        const auto option = answeredBy.find(caption);
        throw NoPersonError("\"" + caption + "\" (" + label +
                            ") needs an answer and no one is at a terminal" +
                            (option == answeredBy.end() ? "" : ": give " + option->second));
    }
    // The input is secret when "password" appears in the caption or label in any case. A secret
    // prompt neither shows the default nor uses it for an empty answer.
    const bool secret = holdsNoCase(caption + label, "password");
    std::string question = caption + " (" + label + ")";
    if (!value.empty() && !secret) {
        question += " [" + value + "]";
    }
    std::optional<std::string> answer = readLine(question + ": ", secret);
    if (answer && answer->empty() && !secret) {
        answer = value;
    }
    return answer;
}

std::optional<std::string> TerminalUi::chooseFolder(const std::string& caption,
                                                    const std::string& start) {
    return prompt(caption, "a folder", start);
}

std::vector<std::string> TerminalUi::chooseFiles(const std::string& caption) {
    // At most one file is returned, and an empty or missing answer gives none.
    const std::optional<std::string> file = prompt(caption, "a file", "");
    if (!file || file->empty()) {
        return {};
    }
    return {*file};
}

void TerminalUi::showWindow(Window w) {
    m_visible.at(static_cast<std::size_t>(w)) = true;
    if (onShow) {
        onShow(w);
    }
    // onShow may answer the window and hide it. Only a waited-on window that is still visible
    // throws, and it is marked hidden first.
    if (isWaitedOn(w) && isWindowVisible(w)) {
        m_visible.at(static_cast<std::size_t>(w)) = false;
        throw NoPersonError(std::string("The window \"") + windowCaption(w) +
                            "\" waits for a person and no answer was given on the command line");
    }
}

void TerminalUi::hideWindow(Window w) {
    const bool was = isWindowVisible(w);
    m_visible.at(static_cast<std::size_t>(w)) = false;
    // onHide runs only when the window goes from visible to hidden.
    if (was && onHide) {
        onHide(w);
    }
}

void TerminalUi::processEvents(int maxWaitMs) {
    if (onEvents) {
        onEvents();
    }
    if (maxWaitMs > 0) {
        // Each wait lasts at most one second: a maxWaitMs of 5000 sleeps 1000 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(maxWaitMs, 1000)));
    }
}

}  // namespace ambrel::platform
