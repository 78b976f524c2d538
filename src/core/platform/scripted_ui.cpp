/*
 * Implements a Ui for tests. Each question's text goes into questions, along with the filter for
 * file dialogs, and its answer is popped from the queue for that kind of question. take throws
 * std::logic_error naming the question when that queue is empty. Because the question is recorded
 * before take runs, an unexpected question still shows in questions. Messages are only recorded,
 * and the prompt default and the folder start are ignored. processEvents counts its calls and runs
 * onProcessEvents, so a test can inject events during a wait.
 */
#include "core/platform/scripted_ui.h"

#include <stdexcept>

namespace ambrel::platform {

namespace {
template <typename T>
T take(std::deque<T>& queue, const std::string& what) {
    if (queue.empty()) {
        throw std::logic_error("ScriptedUi: no answer queued for " + what);
    }
    T answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}
}  // namespace

void ScriptedUi::message(const std::string& text, const std::string& caption, MessageIcon icon) {
    messages.push_back({text, caption, icon});
}

bool ScriptedUi::askYesNo(const std::string& text, const std::string& caption) {
    questions.push_back(text);
    return take(yesNoAnswers, "yes/no \"" + caption + ": " + text + "\"");
}

std::optional<std::string> ScriptedUi::prompt(const std::string& caption, const std::string& label,
                                              const std::string&) {
    questions.push_back(label);
    return take(promptAnswers, "prompt \"" + caption + ": " + label + "\"");
}

std::optional<std::string> ScriptedUi::chooseFolder(const std::string& caption,
                                                    const std::string&) {
    questions.push_back(caption);
    return take(folderAnswers, "folder chooser \"" + caption + "\"");
}

std::vector<std::string> ScriptedUi::chooseFiles(const std::string& caption) {
    questions.push_back(caption);
    return take(fileAnswers, "file chooser \"" + caption + "\"");
}

std::optional<std::string> ScriptedUi::chooseOpenFile(const std::string& caption,
                                                      const std::string& filter) {
    questions.push_back(caption);
    fileFilters.push_back(filter);
    return take(openFileAnswers, "open dialog \"" + caption + "\"");
}

std::optional<std::string> ScriptedUi::chooseSaveFile(const std::string& caption,
                                                      const std::string& filter) {
    questions.push_back(caption);
    fileFilters.push_back(filter);
    return take(saveFileAnswers, "save dialog \"" + caption + "\"");
}

void ScriptedUi::processEvents(int) {
    ++processEventsCalls;
    if (onProcessEvents) {
        onProcessEvents();
    }
}

}  // namespace ambrel::platform
