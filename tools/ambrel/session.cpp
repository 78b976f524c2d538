#include "session.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>

#include "core/app/avitogif.h"
#include "core/app/checklinks.h"
#include "core/app/downloadlist.h"
#include "core/app/editing.h"
#include "core/app/grab.h"
#include "core/app/pictures.h"
#include "core/app/remove.h"
#include "core/app/upload.h"
#include "core/export/linkformats.h"
#include "core/platform/datafolder.h"
#include "core/platform/wallpaper.h"
#include "core/secrets/keyring.h"
#include "core/storage/names.h"
#include "core/storage/textfile.h"
#include "core/transfer/download.h"
#include "core/web/transferpagefetcher.h"

namespace ambrel::cli {

using platform::Window;

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

// The first Ctrl+C cancels the transfer under way as the progress window's "C" does, so the
// run ends with what it has done told; a second one ends the program at once.
extern "C" void onInterrupt(int) {
    if (g_interrupted != 0) {
        std::_Exit(130);
    }
    g_interrupted = 1;
}

std::string joinLines(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += item + "\n";
    }
    return text;
}

// A file named relative to where the command was started is the file the person means,
// whatever its name holds: "c:olon.jpg" and "./c:olon.jpg" are files of this folder, not a
// drive path or a link. Only a name with ":" early on that neither names a file here nor
// starts with "./" or "../" is kept as typed (a link of another kind, a Windows path).
std::string absoluteItem(const std::string& item) {
    if (item.empty() || storage::is_web_address(item) || item.starts_with('/')) {
        return item;
    }
    std::error_code ec;
    const bool path =
        item.starts_with("./") || item.starts_with("../") ||
        std::filesystem::symlink_status(item, ec).type() != std::filesystem::file_type::not_found;
    if (!path && item.substr(0, 10).find(':') != std::string::npos) {
        return item;
    }
    const std::filesystem::path full = std::filesystem::absolute(item, ec);
    return ec ? item : full.lexically_normal().string();
}

std::string sizeText(std::int64_t bytes) {
    char text[32];
    if (bytes >= 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024 * 1024));
    } else {
        std::snprintf(text, sizeof text, "%lld KiB", static_cast<long long>(bytes / 1024));
    }
    return text;
}

nlohmann::json entryJson(const list::Entry& e) {
    return {{"name", e.name}, {"path", e.path}};
}

}  // namespace

std::string executableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

Session::Session(const Options& options, platform::TerminalUi& ui)
    : m_options(options), m_ui(ui), m_registry(platform::RegistryStore::defaultFile()) {
    const std::string folder = platform::resolveDataFolder(options.home, executableFolder());
    try {
        platform::ensureDataLayout(folder);
    } catch (const std::exception& e) {
        // As in the window: a folder that cannot be written still holds lists to read; a
        // command that writes says so when it fails.
        std::fprintf(stderr, "ambrel: %s; going on with what can be read\n", e.what());
    }
    m_app = std::make_unique<app::Tmyambrel>(
        folder, app::Services{m_ui, m_clipboard, m_browser, m_registry, m_shell});
    m_app->addObserver(this);
    m_app->secretKeeper().useKeyring([] { return secrets::openDesktopKeyring(); });
    m_app->secretKeeper().setNotice(
        [](const std::string& text) { std::fprintf(stderr, "ambrel: %s\n", text.c_str()); });
    m_ui.assumeYes = options.yes;
    m_ui.answeredBy["Enter a password"] = "--password";
    m_ui.answeredBy["Enter a directory"] = "--directory";
    if (options.password) {
        m_ui.answers["Enter a password"] = *options.password;
    }
    if (options.directory) {
        m_ui.answers["Enter a directory"] = *options.directory;
    }
    m_tools.fetch = [this](const std::string& url, const std::string& file) {
        transfer::filetodownload(m_app->transfers(), url, file);
    };
    answerWindows();
    showProgress();
    std::signal(SIGINT, onInterrupt);
    m_ui.onEvents = [this] {
        if (g_interrupted == 1) {
            g_interrupted = 2;
            m_ui.fail("Interrupted");
            m_app->transfers().cancel();
        }
    };
}

Session::~Session() {
    m_app->removeObserver(this);
}

void Session::uploadNote(const std::string& text) {
    // On a terminal the message itself was written; a script hears of it here.
    if (!m_ui.hasStatusLine()) {
        m_ui.note(text);
    }
}

void Session::linkAdded(const std::string& link) {
    m_added.push_back(link);
}

void Session::result(const std::string& line, nlohmann::json value) {
    if (!m_options.json) {
        m_ui.setStatus("");
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    m_results.push_back(std::move(value));
}

void Session::answerWindows() {
    m_ui.onShow = [this](Window w) {
        if (w == Window::Authorization) {
            transfer::AuthorizationState& auth = m_app->transfers().authorization();
            if (m_options.user) {
                auth.user = *m_options.user;
                auth.password = m_options.password.value_or("");
                auth.answer = 'y';
            } else if (m_ui.canAsk()) {
                auth.user =
                    m_ui.prompt("Authorization required", "User name", auth.user).value_or("");
                auth.password = m_ui.prompt("Authorization required", "Password", "").value_or("");
                auth.answer = 'y';
            } else {
                auth.answer = 'n';
                m_ui.fail(
                    "The address asks for a user name and a password: give --user and "
                    "--password, or run on a terminal");
            }
            m_ui.hideWindow(w);
        } else if (w == Window::FrameChooser) {
            // The chooser opens on the first frame; a script names another with --frame.
            if (m_options.frame) {
                m_tools.frameChooser.setNumber(*m_options.frame);
            }
            m_ui.hideWindow(w);
        }
    };
}

void Session::showProgress() {
    transfer::Transfers& transfers = m_app->transfers();
    if (!m_ui.hasStatusLine()) {
        return;
    }
    transfers.progress().onChanged = [this] {
        if (!m_ui.isWindowVisible(Window::Progress)) {
            return;
        }
        const transfer::ProgressState& p = m_app->transfers().progress();
        // The bar fills with the file under way; the share of the run's items follows it.
        const int width = 30;
        const int percent =
            p.transferMax > 0
                ? static_cast<int>(std::clamp<std::int64_t>(p.transferValue, 0, p.transferMax) *
                                   100 / p.transferMax)
                : 0;
        const int done = percent * width / 100;
        std::string bar = "[" + std::string(static_cast<std::size_t>(done), '#') +
                          std::string(static_cast<std::size_t>(width - done), ' ') + "] ";
        if (p.transferMax > 0) {
            bar += std::to_string(percent) + "%  " + sizeText(p.transferValue) + " / " +
                   sizeText(p.transferMax);
        } else if (p.transferValue > 0) {
            bar += sizeText(p.transferValue);
        }
        bar += "  (all: " + std::to_string(std::clamp(p.overall, 0, 100)) + "%)";
        m_ui.setStatus(bar);
    };
    m_ui.onHide = [this](Window w) {
        if (w == Window::Progress) {
            m_ui.setStatus("");
        }
    };
}

int Session::run() {
    const std::string& c = m_options.command;
    try {
        // As the window starts: the groups, the default list, then the settings.
        m_app->startup({});
        try {
            m_app->loadSettings();
        } catch (const std::exception& e) {
            m_ui.fail(e.what());
        }
        if (c == "add") {
            add();
        } else if (c == "list") {
            list();
        } else if (c == "groups") {
            groups();
        } else if (c == "download") {
            download();
        } else if (c == "upload") {
            upload();
        } else if (c == "grab") {
            grab();
        } else if (c == "check") {
            check();
        } else if (c == "remove") {
            remove();
        } else if (c == "resize") {
            resize();
        } else if (c == "convert") {
            convert();
        } else if (c == "wallpaper") {
            wallpaper();
        } else if (c == "gif") {
            gif();
        } else if (c == "links") {
            links();
        } else if (c == "sweep") {
            sweep();
        } else if (c == "import-uploader") {
            importUploader();
        } else if (c == "target") {
            target();
        }
    } catch (const std::exception& e) {
        // What ends a command in the window ends it here, with the same text.
        m_ui.fail(e.what());
    }
    m_ui.setStatus("");
    if (m_options.json) {
        nlohmann::json out = {{"command", c},
                              {"ok", m_ui.failures().empty()},
                              {"results", m_results},
                              {"failures", m_ui.failures()}};
        out.update(m_extra);
        std::printf("%s\n",
                    out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    return m_ui.failures().empty() ? m_status : 1;
}

bool Session::selectTargetGroup() {
    const std::string& group = m_options.group;
    if (group.empty() || group == app::Tmyambrel::kDefaultGroup) {
        m_app->setTargetIndex(0);
        return true;
    }
    const std::vector<std::string>& items = m_app->targetItems();
    const auto it = std::find(items.begin() + 1, items.end(), group);
    if (it == items.end()) {
        m_ui.fail("There is no group named \"" + group + "\"");
        return false;
    }
    m_app->setTargetIndex(static_cast<int>(it - items.begin()));
    return true;
}

bool Session::loadGroup() {
    if (!selectTargetGroup()) {
        return false;
    }
    // As the window's "Show" does.
    app::ListEditing(*m_app).showGroup();
    return true;
}

void Session::showItemsSelected(const std::vector<std::string>& items) {
    std::vector<list::Entry> entries;
    for (const std::string& item : items) {
        entries.push_back(
            {storage::is_local_path(item) ? storage::extfilename(item) : storage::exturlname(item),
             item});
    }
    list::PictureList& pictures = m_app->pictures();
    pictures.assign(std::move(entries));
    std::vector<int> rows(static_cast<std::size_t>(pictures.size()));
    for (int i = 0; i < pictures.size(); ++i) {
        rows[static_cast<std::size_t>(i)] = i;
    }
    pictures.setSelection(rows);
}

std::vector<std::string> Session::localOrWebItems() {
    std::vector<std::string> kept;
    for (const std::string& raw : m_options.items) {
        const std::string item = absoluteItem(raw);
        if (storage::is_web_address(item) || storage::is_local_path(item)) {
            kept.push_back(item);
        } else {
            m_ui.fail("Neither a local file nor a web address: " + raw);
        }
    }
    return kept;
}

bool Session::selectDefinition(const std::string& name) {
    servers::UploadSettingsList& definitions = m_app->uploadSettings();
    const std::vector<std::string>& names = definitions.names();
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) {
        m_ui.fail("There is no server definition named \"" + name + "\"");
        return false;
    }
    definitions.select(static_cast<int>(it - names.begin()));
    return true;
}

void Session::add() {
    if (!selectTargetGroup()) {
        return;
    }
    std::vector<std::string> items;
    for (const std::string& item : m_options.items) {
        items.push_back(absoluteItem(item));
    }
    // Pasting is the window's way of adding many links and files at once.
    m_clipboard.setText(joinLines(items));
    app::ListEditing(*m_app).fxpastee();
    const std::set<std::string> added(m_added.begin(), m_added.end());
    nlohmann::json skipped = nlohmann::json::array();
    for (const std::string& link : m_added) {
        result(link, link);
    }
    for (const std::string& item : items) {
        if (!added.contains(item)) {
            skipped.push_back(item);
            m_ui.message(
                "Not added (in the list already, or left out by the file settings): " + item,
                "My Ambrel", platform::MessageIcon::Information);
        }
    }
    m_extra["skipped"] = skipped;
}

bool Session::loadExistingGroup() {
    if (!m_options.group.empty() && m_options.group != app::Tmyambrel::kDefaultGroup &&
        !storage::fileExists(m_app->listFileOf(m_options.group))) {
        m_ui.fail("There is no group named \"" + m_options.group + "\"");
        return false;
    }
    return loadGroup();
}

void Session::list() {
    if (!loadExistingGroup()) {
        return;
    }
    for (const list::Entry& e : m_app->pictures().entries()) {
        result(e.name + "\t" + e.path, entryJson(e));
    }
}

void Session::links() {
    if (!loadExistingGroup()) {
        return;
    }
    const std::optional<linkexport::LinkForm> named = linkexport::linkFormNamed(m_options.format);
    const linkexport::LinkForm form = named.value_or(linkexport::LinkForm::Template);
    const std::vector<list::Entry>& entries = m_app->pictures().entries();
    std::vector<const list::Entry*> chosen;
    for (const std::string& item : m_options.items) {
        const std::string path = absoluteItem(item);
        const std::size_t before = chosen.size();
        for (const list::Entry& e : entries) {
            if (e.path == item || e.path == path || e.name == item) {
                chosen.push_back(&e);
            }
        }
        if (chosen.size() == before) {
            m_ui.fail("Not in the group: " + item);
        }
    }
    if (m_options.items.empty()) {
        for (const list::Entry& e : entries) {
            chosen.push_back(&e);
        }
    }
    for (const list::Entry* e : chosen) {
        const std::string link = linkexport::linkPiece(form, *e, m_options.format);
        nlohmann::json value = entryJson(*e);
        value["link"] = link;
        result(link, std::move(value));
    }
}

void Session::groups() {
    const std::vector<std::string>& items = m_app->targetItems();
    for (std::size_t i = 1; i < items.size(); ++i) {
        result(items[i], items[i]);
    }
}

void Session::download() {
    if (!selectTargetGroup()) {
        return;
    }
    std::vector<std::string> urls;
    for (const std::string& item : m_options.items) {
        if (storage::is_web_address(item)) {
            urls.push_back(item);
        } else {
            m_ui.fail("Not a web address: " + item);
        }
    }
    // Every downloaded file is reported as the window adds it; without --add it is only told.
    app::DownloadList list(*m_app);
    list.setText(joinLines(urls));
    list.setAddToList(true);
    m_app->setWriteAdds(m_options.add);
    list.download();
    for (const std::string& file : m_added) {
        result(file, file);
    }
}

void Session::upload() {
    if (!selectTargetGroup()) {
        return;
    }
    if (!selectDefinition(m_options.definition)) {
        return;
    }
    const std::vector<std::string> items = localOrWebItems();
    if (items.empty()) {
        return;
    }
    showItemsSelected(items);
    m_app->setWriteAdds(m_options.add);
    m_app->setHistoryReuse(m_options.reuse   ? app::HistoryReuse::Always
                           : m_options.again ? app::HistoryReuse::Never
                                             : app::HistoryReuse::Default);
    // Links are printed as they come: a run that fails half-way has told what it did.
    std::size_t told = 0;
    const auto tell = [&] {
        for (; told < m_added.size(); ++told) {
            result(m_added[told], m_added[told]);
        }
    };
    try {
        app::fxupload(*m_app);
    } catch (...) {
        tell();
        throw;
    }
    tell();
}

void Session::grab() {
    if (!selectTargetGroup()) {
        return;
    }
    // The page comes through the transfers, as in the window: a 401 is answered by the
    // authorization window's fields, which --user and --password fill.
    web::TransferPageFetcher pages(m_app->transfers());
    app::Grab grab(*m_app, pages);
    grab.address = m_options.items.front();
    grab.grabPictures = m_options.pictures;
    grab.useSrc = m_options.src;
    grab.filters().include = m_options.include;
    grab.filters().exclude = m_options.exclude;
    m_app->setWriteAdds(m_options.add);
    grab.grab();
    for (const std::string& link : m_added) {
        result(link, link);
    }
}

void Session::check() {
    if (!loadGroup()) {
        return;
    }
    list::PictureList& pictures = m_app->pictures();
    std::vector<int> all(static_cast<std::size_t>(pictures.size()));
    for (int i = 0; i < pictures.size(); ++i) {
        all[static_cast<std::size_t>(i)] = i;
    }
    pictures.setSelection(all);
    const int before = pictures.size();
    std::vector<list::Entry> dead;
    if (pictures.empty()) {
        return;
    }
    if (m_options.dryRun) {
        dead = app::deadLinks(*m_app);
    } else {
        app::fxChecklinks(*m_app, [&dead](const list::Entry& e) { dead.push_back(e); });
    }
    std::reverse(dead.begin(), dead.end());
    for (const list::Entry& e : dead) {
        result(e.path, entryJson(e));
    }
    m_extra["checked"] = before;
    m_extra["removed"] = m_options.dryRun ? 0 : dead.size();
}

void Session::remove() {
    if (!loadGroup()) {
        return;
    }
    list::PictureList& pictures = m_app->pictures();
    std::vector<int> rows;
    for (const std::string& item : m_options.items) {
        const std::string path = absoluteItem(item);
        std::vector<int> matches;
        for (int row = 0; row < pictures.size(); ++row) {
            const list::Entry& e = pictures.at(row);
            if (e.path == item || e.path == path || e.name == item) {
                matches.push_back(row);
            }
        }
        if (matches.empty()) {
            m_ui.fail("Not in the group: " + item);
        } else if (matches.size() == 1 || removeAllMatches(item, matches)) {
            rows.insert(rows.end(), matches.begin(), matches.end());
        }
    }
    if (rows.empty()) {
        return;
    }
    pictures.setSelection(rows);
    std::vector<list::Entry> chosen;
    for (const int row : pictures.selectedRows()) {
        chosen.push_back(pictures.at(row));
    }
    app::RemoveOnline removal(*m_app);
    int server = -1;
    if (!m_options.definition.empty()) {
        removal.activate();
        const std::vector<std::string>& servers = removal.servers();
        const auto it = std::find(servers.begin(), servers.end(), m_options.definition);
        if (it == servers.end()) {
            m_ui.fail("There is no server definition that can delete online named \"" +
                      m_options.definition + "\"");
            return;
        }
        server = static_cast<int>(it - servers.begin());
    }
    // The window's answer, given on the command line: "Yes" with the server, or "No".
    auto previous = m_ui.onShow;
    m_ui.onShow = [&](Window w) {
        if (w != Window::RemoveOnline) {
            previous(w);
            return;
        }
        removal.setRemoveLocalFiles(m_options.deleteFiles);
        if (server >= 0) {
            removal.choose(server);
            removal.yes();
        } else {
            removal.no();
        }
    };
    removal.fxremove();
    m_ui.onShow = previous;
    for (const list::Entry& e : chosen) {
        result(e.path, entryJson(e));
    }
}

bool Session::removeAllMatches(const std::string& item, const std::vector<int>& rows) {
    // Names are not unique: one name may stand for pictures the person never meant, and a
    // removal with --delete-files or --online cannot be taken back.
    std::string matches;
    for (const int row : rows) {
        const list::Entry& e = m_app->pictures().at(row);
        matches += "\n  " + e.name + "\t" + e.path;
    }
    const std::string several =
        "\"" + item + "\" matches " + std::to_string(rows.size()) + " entries:" + matches;
    if (!m_options.yes && !m_ui.canAsk()) {
        throw platform::NoPersonError(several +
                                      "\nNothing was removed: give --yes to remove them all, or "
                                      "name the one meant by its path");
    }
    if (m_ui.askYesNo(several + "\nRemove them all?", "Remove")) {
        return true;
    }
    m_ui.message("Left in the group: " + item, "Remove", platform::MessageIcon::Information);
    return false;
}

template <typename Command>
void Session::eachPicture(const Command& command, const std::string& notDone) {
    if (!selectTargetGroup()) {
        return;
    }
    const std::vector<std::string> items = localOrWebItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items.size() > 1) {
            m_ui.setStatus("[" + std::to_string(i + 1) + "/" + std::to_string(items.size()) + "] " +
                           items[i]);
        }
        const std::size_t added = m_added.size();
        const std::size_t failures = m_ui.failures().size();
        showItemsSelected({items[i]});
        try {
            command();
        } catch (const std::exception& e) {
            m_ui.fail(e.what());
        }
        // The resize lists its thumbnail even when it wrote none (a source of another
        // kind): only files that are there count as done.
        bool done = false;
        for (std::size_t k = added; k < m_added.size(); ++k) {
            if (storage::fileExists(m_added[k])) {
                result(m_added[k], {{"source", items[i]}, {"file", m_added[k]}});
                done = true;
            }
        }
        if (!done && m_ui.failures().size() == failures) {
            m_ui.fail(notDone + ": " + items[i]);
        }
    }
}

void Session::resize() {
    app::ResizeToJpgForm& form = m_tools.resize;
    if (m_options.ratio) {
        form.mode = imaging::ResizeMode::Ratio;
        form.value = std::to_string(*m_options.ratio);
    } else if (m_options.width) {
        form.mode = imaging::ResizeMode::FixedWidth;
        form.value = std::to_string(*m_options.width);
    } else {
        form.mode = imaging::ResizeMode::FixedHeight;
        form.value = std::to_string(m_options.height.value_or(0));
    }
    // Each thumbnail is told as the window adds it; without --add it is only told.
    form.addThumbnails = true;
    form.deleteTemporary = true;
    form.overwriteOriginal = false;
    m_app->setWriteAdds(m_options.add);
    eachPicture([this] { app::resizeToJpgOk(*m_app, m_tools); },
                "Not resized: only .jpg, .jpeg, .bmp, .png and .gif pictures can be");
}

void Session::convert() {
    m_app->setWriteAdds(m_options.add);
    const bool toJpeg = m_options.to == "jpg";
    eachPicture(
        [this, toJpeg] {
            if (toJpeg) {
                app::fxtojpeg(*m_app, m_tools);
            } else {
                app::fxtobmp(*m_app, m_tools);
            }
        },
        "Conversion not available for this format");
}

void Session::wallpaper() {
    platform::DesktopWallpaper desktop;
    m_tools.wallpaper = &desktop;
    m_app->setWriteAdds(m_options.add);
    const std::vector<std::string> items = localOrWebItems();
    if (items.empty()) {
        return;
    }
    showItemsSelected(items);
    // The bitmap made for the desktop is told even when the desktop then refuses it.
    const auto tell = [this] {
        for (const std::string& file : m_added) {
            result(file, file);
        }
    };
    try {
        app::fxsetaswallpaper(*m_app, m_tools, 0);
    } catch (...) {
        m_tools.wallpaper = nullptr;
        tell();
        throw;
    }
    m_tools.wallpaper = nullptr;
    tell();
}

void Session::gif() {
    if (!selectTargetGroup()) {
        return;
    }
    const bool upload = !m_options.definition.empty();
    if (upload && !selectDefinition(m_options.definition)) {
        return;
    }
    app::AviToGif maker(*m_app);
    app::AviToGifForm& form = maker.form();
    form.input = absoluteItem(m_options.items.at(0));
    form.output = absoluteItem(m_options.items.at(1));
    form.milliseconds = std::to_string(m_options.milliseconds);
    form.step = std::to_string(m_options.step);
    // The GIF and its link are told as the window adds them; without --add only told.
    form.addToList = true;
    form.upload = upload;
    form.noLocalFile = m_options.noLocalFile;
    m_app->setWriteAdds(m_options.add);
    const std::size_t failures = m_ui.failures().size();
    const bool made = maker.make();
    for (const std::string& link : m_added) {
        result(link, link);
    }
    // The window refuses in a message box and stays open; here that is a failure.
    if (!made && m_ui.failures().size() == failures) {
        m_ui.fail(m_ui.lastMessage().empty() ? "No GIF was made" : m_ui.lastMessage());
    }
}

}  // namespace ambrel::cli
