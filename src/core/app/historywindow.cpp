#include "core/app/historywindow.h"

#include <algorithm>
#include <set>

#include "core/storage/names.h"
#include "core/storage/textfile.h"
#include "core/web/browseurl.h"

namespace ambrel::app {

using linkexport::LinkForm;

HistoryWindow::HistoryWindow(Tmyambrel& app) : m_app(app) {}

HistoryWindow::~HistoryWindow() = default;

history::History* HistoryWindow::database() {
    if (!m_history) {
        if (!storage::fileExists(history::History::fileIn(m_app.programFolder()))) {
            return nullptr;
        }
        m_history.emplace(m_app.programFolder());
    }
    return &*m_history;
}

void HistoryWindow::refresh() {
    std::set<std::string> targets;
    if (history::History* h = database()) {
        for (const history::Record& r : h->list()) {
            targets.insert(r.target);
        }
    }
    if (!m_target.empty()) {
        targets.insert(m_target);
    }
    m_targets.assign(targets.begin(), targets.end());
    readRows();
}

void HistoryWindow::readRows() {
    m_selection.clear();
    history::History* h = database();
    m_rows = h != nullptr ? h->list({m_target, "", m_query, 0}) : std::vector<history::Record>();
}

void HistoryWindow::setQuery(std::string query) {
    m_query = std::move(query);
    readRows();
}

void HistoryWindow::setTarget(std::string target) {
    m_target = std::move(target);
    readRows();
}

void HistoryWindow::setSelection(std::vector<int> rows) {
    std::erase_if(rows, [this](int row) {
        return row < 0 || static_cast<std::size_t>(row) >= m_rows.size();
    });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    m_selection = std::move(rows);
}

std::vector<std::pair<std::string, LinkForm>> HistoryWindow::copyForms() const {
    std::vector<std::pair<std::string, LinkForm>> forms = {{"URL", LinkForm::Url},
                                                           {"HTML", LinkForm::Html},
                                                           {"BBCode", LinkForm::BBCode},
                                                           {"Markdown", LinkForm::Markdown}};
    if (!m_app.generalSettings().linktemplate.empty()) {
        forms.emplace_back("Template", LinkForm::Template);
    }
    return forms;
}

std::string HistoryWindow::piece(LinkForm form, const history::Record& r) const {
    // Named as the list names the file it came from.
    const list::Entry entry{storage::is_local_path(r.source) ? storage::extfilename(r.source)
                                                             : storage::exturlname(r.source),
                            r.link};
    if (form != LinkForm::Template) {
        return linkexport::linkPiece(form, entry, "");
    }
    // Unlike a list entry, an upload knows its own thumbnail.
    linkexport::TemplateFields fields = linkexport::templateFields(entry);
    if (!r.thumbnail.empty()) {
        fields.thumb = r.thumbnail;
    }
    return linkexport::expandLinkTemplate(m_app.generalSettings().linktemplate, fields);
}

void HistoryWindow::copy(LinkForm form) {
    if (m_selection.empty()) {
        return;
    }
    std::string text;
    std::string html;
    for (const int row : m_selection) {
        const history::Record& r = m_rows[static_cast<std::size_t>(row)];
        if (!text.empty()) {
            text += linkexport::linkSeparator(form);
            html += "<br>";
        }
        text += piece(form, r);
        html += "<img src=\"" + linkexport::htmlAttribute(r.link) + "\">";
    }
    m_app.services().clipboard.setTextAndHtml(text, html);
}

void HistoryWindow::open() {
    if (m_selection.empty()) {
        return;
    }
    const Services& s = m_app.services();
    web::BrowseURL(s.registry, s.shell, m_rows[static_cast<std::size_t>(m_selection.front())].link);
}

int HistoryWindow::forget() {
    if (m_selection.empty()) {
        return 0;
    }
    const std::size_t count = m_selection.size();
    const std::string question =
        count == 1 ? std::string(
                         "Forget this upload? The picture stays online; only the record "
                         "of where it went is removed.")
                   : "Forget these " + std::to_string(count) +
                         " uploads? The pictures stay online; only the record of where they "
                         "went is removed.";
    if (!m_app.services().ui.askYesNo(question, kCaption)) {
        return 0;
    }
    history::History* h = database();
    int forgotten = 0;
    for (const int row : m_selection) {
        if (h != nullptr && h->remove(m_rows[static_cast<std::size_t>(row)].id)) {
            ++forgotten;
        }
    }
    refresh();
    return forgotten;
}

void HistoryWindow::help() {
    const Services& s = m_app.services();
    web::BrowseURL(s.registry, s.shell, web::helpPage(kHelpPage));
}

}  // namespace ambrel::app
