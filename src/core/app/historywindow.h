#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/app.h"
#include "core/export/linkformats.h"
#include "core/history/history.h"

namespace ambrel::app {

// The "History" window: the uploads of the data folder, newest first, narrowed by a search
// text and a target, with their links copied in the forms people paste, opened in the
// desktop's browser, or forgotten.
//
// The database is opened when the window first reads it and only when its file is there:
// looking at the history of a data folder that never uploaded leaves no file behind. Every
// member that reads or writes throws history::HistoryError when the history cannot be used.
class HistoryWindow {
public:
    static constexpr const char* kCaption = "History";
    static constexpr const char* kHelpPage = "upload-history.html";

    explicit HistoryWindow(Tmyambrel& app);
    ~HistoryWindow();
    HistoryWindow(const HistoryWindow&) = delete;
    HistoryWindow& operator=(const HistoryWindow&) = delete;

    // Reads the history again: the target choices, then the rows the filters let through.
    // The selection is cleared.
    void refresh();

    // The search text (a piece of the source, target, remote name or a link) and the one
    // target shown, "" for every one; each change reads the rows again and clears the
    // selection.
    void setQuery(std::string query);
    const std::string& query() const { return m_query; }
    void setTarget(std::string target);
    const std::string& target() const { return m_target; }
    // Every target the history names, in name order, with the one chosen even once its last
    // upload is forgotten.
    const std::vector<std::string>& targets() const { return m_targets; }

    const std::vector<history::Record>& rows() const { return m_rows; }
    // Rows outside the list are ignored; kept in the order shown.
    void setSelection(std::vector<int> rows);
    const std::vector<int>& selection() const { return m_selection; }

    // The forms offered by "Copy as…", with their captions: URL, HTML, BBCode, Markdown, and
    // the person's template while one is set in the options.
    std::vector<std::pair<std::string, linkexport::LinkForm>> copyForms() const;
    // The selected uploads' links in that form, in the order shown, one a line, onto the
    // clipboard, with their image tags beside them for a rich editor. Nothing selected:
    // the clipboard stays as it is.
    void copy(linkexport::LinkForm form);
    // The first selected upload's link in the desktop's web browser.
    void open();
    // Asks whether the selected uploads are forgotten, then forgets them and reads the rows
    // again. The pictures stay online; only their record goes. Returns how many went.
    int forget();
    // "help": the window's help page in the desktop's web browser.
    void help();

private:
    // nullptr while the data folder holds no history.
    history::History* database();
    void readRows();
    std::string piece(linkexport::LinkForm form, const history::Record& r) const;

    Tmyambrel& m_app;
    std::optional<history::History> m_history;
    std::string m_query;
    std::string m_target;
    std::vector<std::string> m_targets;
    std::vector<history::Record> m_rows;
    std::vector<int> m_selection;
};

}  // namespace ambrel::app
