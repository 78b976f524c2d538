#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/app/app.h"
#include "core/platform/ui.h"
#include "core/servers/definition.h"

namespace ambrel::transfer {
class Transfers;
class UploadTarget;
}  // namespace ambrel::transfer

namespace ambrel::app {

// The target a stored or not yet stored definition file names, by the marker it holds.
// Throws transfer::TargetError for a file that names no kind.
std::unique_ptr<transfer::UploadTarget> openDefinedTarget(transfer::Transfers& transfers,
                                                          const std::string& name,
                                                          const std::string& definitionPath);

// What "Test" proves: a tiny picture goes up through the target and is removed again. The
// link it had comes back. Throws the target's error (with "could not be removed again" added
// when only the removal failed); the run is finished either way.
std::string testTarget(transfer::UploadTarget& target);

// The state and rules shared by the dialogs that add or edit one definition of a kind whose
// fields are all in one window ("Add SFTP server", "Add S3 bucket"): one dialog serves both
// adding and editing, kept between uses.
class TargetDialog {
public:
    enum class Mode { Add, Edit };

    TargetDialog(const TargetDialog&) = delete;
    TargetDialog& operator=(const TargetDialog&) = delete;
    virtual ~TargetDialog() = default;

    Mode mode() const { return m_mode; }
    platform::Window window() const { return m_window; }
    const std::string& caption() const;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    // "Add …" in Upload settings: the dialog adds, with whatever its fields held.
    void startAdd();
    // "Edit" on a definition of this kind: its fields, its name, saving replaces it.
    void fill(const std::string& name, const servers::ServerDefinition& definition);

    // "Ok": a refused check shows its message and keeps the dialog open (false); otherwise the
    // definition is written, a new name listed (the current and the default definition stay
    // where they were) and the dialog closes (true). Throws storage::IoError.
    bool ok();
    // "Cancel": closes; the fields stay for the next use.
    void cancel();
    // "Test": the fields as they stand now (saved or not) are tried with testTarget, and the
    // link or the failure shown. True when the picture went up and was removed.
    bool test();
    // "help": the dialog's page in the desktop's web browser.
    void help();

    // The message of the first check that refuses to save, "" when the fields may be saved.
    virtual std::string refusal(bool adding) const = 0;
    // The definition file's text of the fields.
    virtual std::string definitionText() const = 0;

    // Told when core changed what the dialog shows (fields, name, caption).
    void setChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }
    // Told when a save changed the upload settings list.
    void setListListener(std::function<void()> listener) { m_listChanged = std::move(listener); }

protected:
    TargetDialog(Tmyambrel& app, platform::Window window, std::string addCaption,
                 std::string editCaption, const char* helpPage);
    Tmyambrel& app() const { return m_app; }
    virtual void read(const servers::ServerDefinition& definition) = 0;
    // A test tries the fields from a file of its own: what the person trusted on the way
    // (a host key) is kept for the definition file the fields are saved to.
    virtual void keepTrust(const std::string& triedFile, const std::string& definitionFile) {
        (void)triedFile;
        (void)definitionFile;
    }

private:
    void changed();

    Tmyambrel& m_app;
    platform::Window m_window;
    std::string m_addCaption;
    std::string m_editCaption;
    const char* m_helpPage;
    Mode m_mode = Mode::Add;
    std::string m_name;
    std::function<void()> m_changed;
    std::function<void()> m_listChanged;
};

}  // namespace ambrel::app
