#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/app/app.h"
#include "core/platform/ui.h"
#include "core/servers/apiform.h"
#include "core/servers/definition.h"
#include "core/transfer/target.h"

namespace ambrel::app {

// Opens the upload target of a definition (transfer::openTarget in the program).
using TargetOpener = std::function<std::unique_ptr<transfer::UploadTarget>(
    transfer::Transfers& transfers, const std::string& programFolder, const std::string& name)>;

// The state and rules of "Add API upload" and of its edit twin. Both are created once and
// keep their fields between uses; the controls edit values() directly, except the name and
// the name/value rows, which go through the calls below.
class ApiUploadDialog final {
public:
    enum class Kind { Add, Edit };
    // The three lists of name/value rows.
    enum class Rows { Parameters, Headers, Arguments };

    static constexpr const char* kAddCaption = "Add API upload";
    static constexpr const char* kEditCaption = "Edit API upload";
    static constexpr const char* kNameTaken = "This name is already in use";
    static constexpr const char* kUnnamedRow = "Every parameter, header and argument needs a name";
    static constexpr const char* kTestLink = "The picture was sent. Its link is:";
    static constexpr const char* kTestFilter =
        "Pictures|*.jpg;*.jpeg;*.png;*.gif;*.bmp;*.webp;*.tif;*.tiff";

    ApiUploadDialog(Tmyambrel& app, TargetOpener opener, Kind kind);

    Kind kind() const { return m_kind; }
    platform::Window window() const;
    // The edit dialog says "Add API upload" while its name differs from the current server
    // definition's: saving then makes another definition.
    const std::string& caption() const { return m_caption; }

    const std::string& name() const { return m_name; }
    void setName(std::string name);
    servers::ApiDefinition& values() { return m_values; }
    const servers::ApiDefinition& values() const { return m_values; }

    const servers::ApiPairs& rows(Rows which) const;
    void addRow(Rows which);
    // Nothing happens for a row that is not there.
    void removeRow(Rows which, int row);
    void setRowName(Rows which, int row, std::string name);
    void setRowValue(Rows which, int row, std::string value);

    // The edit dialog takes a stored definition; its name field gets the definition's name.
    // Throws servers::ApiDefinitionError for a damaged file, the fields left as they were.
    void fill(const std::string& name, const servers::ServerDefinition& definition);
    void show();

    // "Ok": a failing check shows its message and keeps the dialog open (false); the checks,
    // in order: the name (definitionNameRefusal), (add only) a definition of that name
    // exists, the request (servers::apiDefinitionRefusal), a row with a value and no name.
    // Otherwise writes the definition, leaving out rows with neither name nor value, lists a
    // new name (the current definition and the stored default stay on theirs) and closes
    // (true). Throws storage::IoError when the file cannot be written (the list is then
    // unchanged), servers::ConversionError for a stored default that is not a number.
    bool ok();
    // "Cancel": closes, the fields kept.
    void cancel();

    // "Test": sends a picture the person chooses through the definition as it stands
    // (nothing saved, nothing listed) and shows the link, thumbnail and deletion address the
    // host gave. The request checks of ok() come first. What the target throws (the host's
    // own error) ends the command.
    void test();

    // Told when core changed what the dialog shows (fields, rows or caption).
    void setChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }
    // Told when a save changed the upload settings list or its selection.
    void setListListener(std::function<void()> listener) { m_listChanged = std::move(listener); }

private:
    servers::ApiPairs& rowList(Rows which);
    // The check that refuses the values, "" when they may be saved or tried.
    std::string requestRefusal() const;
    servers::ApiDefinition saved() const;
    void changed();

    Tmyambrel& m_app;
    TargetOpener m_opener;
    Kind m_kind;
    std::string m_caption;
    std::string m_name;
    servers::ApiDefinition m_values;
    std::function<void()> m_changed;
    std::function<void()> m_listChanged;
};

}  // namespace ambrel::app
