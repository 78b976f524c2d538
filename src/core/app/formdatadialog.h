#pragma once

#include <functional>
#include <string>

#include "core/app/app.h"
#include "core/platform/ui.h"
#include "core/servers/definition.h"
#include "core/servers/htmlform.h"
#include "core/web/pagefetch.h"

namespace ambrel::app {

// The state and rules of "Get datas from a form to add pictures (advanced users)" (TForm16,
// the add dialog) and "Edit datas from a form to add pictures (advanced users)" (TForm17, the
// edit dialog). Both are created once and keep their fields between uses; the controls edit
// values() directly, except the name and the rows, which go through the calls below.
class FormDataDialog final {
public:
    static constexpr const char* kAddCaption =
        "Get datas from a form to add pictures (advanced users)";
    static constexpr const char* kEditCaption =
        "Edit datas from a form to add pictures (advanced users)";
    // The edit dialog while its name differs from the current server definition's.
    static constexpr const char* kEditAsNewCaption =
        "Add datas from a form to add pictures (advanced users)";
    static constexpr const char* kNameTaken = "This name is already in the list";
    static constexpr const char* kBeginNotFound =
        "The \"Beginning\" string was not found in the page the site answered. The page "
        "starts with:";
    static constexpr const char* kTestLink = "The picture was sent. Its link would be:";
    // How much of the answer page a failed test shows.
    static constexpr std::size_t kShownPageStart = 1500;

    FormDataDialog(Tmyambrel& app, web::PageFetcher& pages, servers::FormDialogKind kind);

    servers::FormDialogKind kind() const { return m_kind; }
    platform::Window window() const;
    const std::string& caption() const { return m_caption; }

    const std::string& name() const { return m_name; }
    // Every change of the name field: the edit dialog's caption says whether saving replaces
    // the current server definition or makes another.
    void setName(std::string name);
    servers::HtmlDefinition& values() { return m_values; }
    const servers::HtmlDefinition& values() const { return m_values; }
    const std::vector<servers::FormRow>& rows() const { return m_values.rows; }
    // The analysis page address put in by the program (the clipboard's).
    void setAnalysisAddress(std::string address);

    // Names stay unique within the list: a name another row holds is refused with
    // kNameTaken and the row keeps its name (false). Rows not named yet may share the empty
    // name.
    bool setRowName(int row, std::string name);
    void setRowValue(int row, std::string value);
    // "Add": a row with an empty name and value at the end.
    void addRow();
    // "Remove": the picture row only stops being the picture row (the picture field name is
    // emptied); any other row is deleted.
    void removeRow(int row);
    // A click on a row with an empty value makes it the picture row.
    void clickRow(int row);
    bool isPictureRow(int row) const;

    // The edit dialog takes a stored definition; its name field gets the definition's name.
    void fill(const std::string& name, const servers::ServerDefinition& definition);
    void show();

    // "Analyze": empties the field list, analyses the form of the analysis page, and when the
    // analysis found a form takes its target as the POST address and appends its fields,
    // each name once (the first value wins). The picture field is left as it is. A failed
    // fetch throws web::FetchError with the list already emptied.
    void analyze();

    // "Ok": a failing check shows its message and keeps the dialog open (false). Otherwise
    // writes the definition, lists a new name (the current definition and the stored default
    // stay on theirs) and closes (true). Fields are kept. Throws storage::IoError when the file
    // cannot be written (the list is then unchanged), servers::ConversionError for a stored default
    // that is not a number (the definition is saved, the dialog stays open).
    bool ok();
    // "Cancel": closes, the fields kept.
    void cancel();

    // "Test": posts a small picture of the program's own with the definition as it stands
    // (nothing saved, nothing added to any list) and shows the link that would be added, or,
    // when the "Beginning" string is not in the answer, says so and shows the answer's start.
    // An empty POST address is refused with its message; HTTP failures throw.
    void test();

    // Told when core changed what the dialog shows (fields, rows or caption).
    void setChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }
    // Told when a save changed the upload settings list or its selection.
    void setListListener(std::function<void()> listener) { m_listChanged = std::move(listener); }

private:
    void changed();
    bool validRow(int row) const;

    Tmyambrel& m_app;
    web::PageFetcher& m_pages;
    servers::FormDialogKind m_kind;
    std::string m_caption;
    std::string m_name;
    servers::HtmlDefinition m_values;
    std::function<void()> m_changed;
    std::function<void()> m_listChanged;
};

}  // namespace ambrel::app
