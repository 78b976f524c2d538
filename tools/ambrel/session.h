#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/app/pictures.h"
#include "core/platform/clipboard.h"
#include "core/platform/fake_browser.h"
#include "core/platform/registry.h"
#include "core/platform/shell.h"
#include "core/platform/terminal_ui.h"
#include "options.h"

namespace ambrel::cli {

// The folder of the running program ("" when its own path cannot be read).
std::string executableFolder();

// One run of a command: the application object over the data folder, as the window opens it,
// a terminal for its questions, and what the command produced.
class Session final : private app::AppObserver {
public:
    Session(const Options& options, platform::TerminalUi& ui);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs the command; the exit status: 0 all done, 1 something failed.
    int run();

private:
    void linkAdded(const std::string& link) override;
    void uploadNote(const std::string& text) override;

    // The commands; each runs the window's own command.
    void add();
    void list();
    void groups();
    void links();
    void download();
    void upload();
    void grab();
    void check();
    void remove();
    void resize();
    void convert();
    void wallpaper();
    void gif();
    void sweep();  // in sweep.cpp
    void importUploader();
    void target();  // target.cpp

    // Asks whether every one of the rows that item names goes: --yes or the person at the
    // terminal answers. Throws platform::NoPersonError naming them when no one can answer.
    bool removeAllMatches(const std::string& item, const std::vector<int>& rows);

    // The group the command works on or adds to; false (with a failure told) when there is
    // no such group.
    bool selectTargetGroup();
    bool loadGroup();
    // loadGroup, after failing the command when --group names a group that has no list file.
    bool loadExistingGroup();
    // Makes the named server definition the current one; false (told) when there is none.
    bool selectDefinition(const std::string& name);
    // The items as the picture list's entries, all selected, as if chosen in the window.
    void showItemsSelected(const std::vector<std::string>& items);
    std::vector<std::string> localOrWebItems();
    // Each item on its own through a picture command, so that each result belongs to it.
    template <typename Command>
    void eachPicture(const Command& command, const std::string& notDone);
    void answerWindows();
    void showProgress();
    void result(const std::string& line, nlohmann::json value);

    const Options& m_options;
    platform::TerminalUi& m_ui;
    platform::MemoryClipboard m_clipboard;
    platform::FakeBrowser m_browser;  // no browser shows anything here
    platform::RegistryStore m_registry;
    platform::XdgShell m_shell;
    std::unique_ptr<app::Tmyambrel> m_app;
    std::vector<std::string> m_added;
    nlohmann::json m_results = nlohmann::json::array();
    nlohmann::json m_extra = nlohmann::json::object();
    app::PictureTools m_tools;
    int m_status = 0;  // the exit status of a command that ran without failing
};

}  // namespace ambrel::cli
