// Every save of a data file meets the faults a disk or folder can give, through what the person
// does: the old file stays whole, nothing is left beside it that a later start could take for
// data, no lock stays held, the person reads which file could not be written and why, and the
// same action works once the fault is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app/app.h"
#include "core/app/editing.h"
#include "core/app/generalsettings.h"
#include "core/app/handover.h"
#include "core/app/uploadsettingswindow.h"
#include "core/platform/clipboard.h"
#include "core/platform/datafolder.h"
#include "core/platform/fake_browser.h"
#include "core/platform/registry.h"
#include "core/platform/scripted_ui.h"
#include "core/platform/shell.h"
#include "core/servers/definition.h"
#include "core/storage/filelock.h"
#include "core/storage/listfile.h"
#include "core/storage/textfile.h"
#include "core/web/pagefetch.h"
#include "support/syscallfaults.h"
#include "support/tempfolder.h"

namespace ambrel::test {
namespace {

namespace fs = std::filesystem;

class NoPages final : public web::PageFetcher {
public:
    web::FetchedPage get(const std::string&) override { throw web::FetchError("no pages", 0); }
    void setCredentials(const std::string&, const std::string&) override {}
    web::FetchedPage relayb(const std::string&) override { throw web::FetchError("no pages", 0); }
};

std::string laidOut(const std::string& folder) {
    platform::ensureDataLayout(folder);
    return folder;
}

// One start of the program on root's data folder and per-user store.
struct Session {
    explicit Session(const std::string& root)
        : folder(laidOut(root + "data/")), registry(root + "config/registry.reg") {}

    void start() {
        app.startup({});
        app.createWindows();
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& m : ui.messages) {
            texts.push_back(m.text);
        }
        return texts;
    }

    std::string folder;
    platform::ScriptedUi ui;
    platform::MemoryClipboard clipboard;
    platform::FakeBrowser browser;
    platform::FakeShell shell;
    platform::RegistryStore registry;
    app::Tmyambrel app{folder, app::Services{ui, clipboard, browser, registry, shell}};
    app::ListEditing editing{app};
    NoPages pages;
    app::UploadSettingsWindow window{app, pages};
};

enum class Says { Write, Delete, DataFolder };

// One action of the person that writes one file.
struct Kind {
    const char* name;
    const char* file;                                          // from the test's root
    std::vector<std::pair<const char*, std::string>> laidOut;  // files before the start
    Says says;
    std::vector<WriteFault> faults;     // those that can meet it
    bool writes;                        // so it can be killed before its rename
    std::function<void(Session&)> act;  // runs twice: under the fault and after it
};

const std::vector<WriteFault> kAllFaults = {WriteFault::NoSpaceOnWrite, WriteFault::NoSpaceOnSync,
                                            WriteFault::NoPermission, WriteFault::ReadOnlyFolder};
const std::string kList = "a||http://h/a.jpg\r\nb||http://h/b.jpg\r\n";
const std::string kOptions = "<minimizetotray>no</minimizetotray>\r\n<useupset>1</useupset>\r\n";
const std::string kFtp =
    "<url>http://pics.example</url>\r\n<ftp>\r\n<passive>y</passive>\r\n<port>21</port>\r\n"
    "<host>ftp.example</host>\r\n<login>me</login>\r\n<pass>secret</pass>\r\n<dir>up</dir>\r\n"
    "<notfound>404</notfound>\r\n<startdirr>www</startdirr>\r\n";
const std::string kStore =
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n"
    "@=\"kept\"\r\n";

void run(Session& s, const std::function<void()>& command) {
    s.app.runCommand(command);
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"options file: general settings saved",
         "data/options.ini",
         {{"data/options.ini", kOptions}},
         Says::Write,
         kAllFaults,
         true,
         [](Session& s) {
             s.app.generalSettings().minimizetotray = true;
             run(s, [&] { app::saveGeneralSettings(s.app); });
         }},
        {"options file: first run",
         "data/options.ini",
         {},
         Says::DataFolder,
         kAllFaults,
         true,
         [](Session& s) { run(s, [&] { s.app.onActivate(); }); }},
        {"options file: default server chosen",
         "data/options.ini",
         {{"data/options.ini", kOptions},
          {"data/upfiles/a.txt", kFtp},
          {"data/upfiles/b.txt", kFtp}},
         Says::Write,
         kAllFaults,
         true,
         [](Session& s) {
             s.window.select(1);
             run(s, [&] { s.window.setDefault(); });
         }},
        {"list file: whole list saved (cut)",
         "data/listing/default.fifi",
         {{"data/listing/default.fifi", kList}},
         Says::Write,
         kAllFaults,
         true,
         [](Session& s) {
             s.app.pictures().setSelection({0});
             run(s, [&] { s.editing.fxcut(); });
         }},
        {"list file: one link added",
         "data/listing/default.fifi",
         {{"data/listing/default.fifi", kList}},
         Says::Write,
         kAllFaults,
         true,
         [](Session& s) { run(s, [&] { s.app.addonelink("http://h/new.jpg"); }); }},
        {"list file: link from another program handed over",
         "data/listing/default.fifi",
         {{"data/listing/default.fifi", kList}},
         Says::Write,
         kAllFaults,
         true,
         [](Session& s) { run(s, [&] { app::receiveHandOver(s.app, "http://h/sent.jpg"); }); }},
        {"list file: batch of links added",
         "data/listing/default.fifi",
         {{"data/listing/default.fifi", kList}},
         Says::Write,
         kAllFaults,
         true,
         [](Session& s) {
             s.app.linkList() = {"http://h/a/n1.jpg", "http://h/a/n2.jpg"};
             s.app.grabFilters().include = "/a/*.";
             run(s, [&] { s.app.addinlistfromlinklist(); });
         }},
        // An empty group has no byte to write, so a full disk meets only its sync.
        {"list file: group created",
         "data/listing/holiday.fifi",
         {{"data/listing/default.fifi", kList}},
         Says::Write,
         {WriteFault::NoSpaceOnSync, WriteFault::NoPermission, WriteFault::ReadOnlyFolder},
         true,
         [](Session& s) {
             s.ui.promptAnswers.emplace_back("holiday");
             run(s, [&] { s.editing.createGroup(); });
         }},
        {"list file: group deleted",
         "data/listing/trips.fifi",
         {{"data/listing/default.fifi", kList}, {"data/listing/trips.fifi", kList}},
         Says::Delete,
         {WriteFault::NoPermission, WriteFault::ReadOnlyFolder},
         false,
         [](Session& s) {
             const auto& items = s.app.targetItems();
             s.app.setTargetIndex(
                 static_cast<int>(std::find(items.begin(), items.end(), "trips") - items.begin()));
             s.ui.yesNoAnswers.push_back(true);
             run(s, [&] { s.editing.deleteGroup(); });
         }},
        {"server definition: FTP server edited",
         "data/upfiles/myftp.txt",
         {{"data/upfiles/myftp.txt", kFtp}},
         Says::Write,
         kAllFaults,
         true,
         [](Session& s) {
             app::FtpServerDialog& dialog = s.window.ftpEdit();
             dialog.fill("myftp", servers::loadDefinition(s.folder, "myftp"));
             dialog.values().host = "moved.example";
             run(s, [&] { dialog.ok(); });
         }},
        {"server definition: deleted",
         "data/upfiles/myftp.txt",
         {{"data/upfiles/myftp.txt", kFtp}},
         Says::Delete,
         {WriteFault::NoPermission, WriteFault::ReadOnlyFolder},
         false,
         [](Session& s) {
             s.window.select(0);
             s.ui.yesNoAnswers.push_back(true);
             run(s, [&] { s.window.deleteSelected(); });
         }},
        {"per-user store: context-menu entry switched on",
         "config/registry.reg",
         {{"config/registry.reg", kStore}},
         Says::Write,
         kAllFaults,
         true,
         [](Session& s) { run(s, [&] { app::contextBoxClicked(s.app, 0, true); }); }},
    };
    return all;
}

std::string expectedMessage(const Kind& kind, const std::string& root, WriteFault fault) {
    const std::string why = std::generic_category().message(errnoOf(fault));
    switch (kind.says) {
        case Says::Write:
            return "Cannot write " + root + kind.file + ": " + why;
        case Says::Delete:
            return "Cannot delete " + root + kind.file + ": " + why;
        case Says::DataFolder:
            return "The data folder " + root + "data/ cannot be written: " + why +
                   ".\nMy Ambrel runs on with the lists and settings it can read there, but "
                   "cannot save its settings.";
    }
    return {};
}

std::optional<std::string> contentOf(const std::string& path) {
    return storage::fileExists(path) ? std::optional(storage::readBytes(path)) : std::nullopt;
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// What is in folder now and was not before, less the lock files, which stay by design.
std::vector<std::string> leftBehind(const std::string& folder,
                                    const std::set<std::string>& before) {
    std::vector<std::string> left;
    for (const std::string& name : namesIn(folder)) {
        if (!before.contains(name) && !(name.starts_with('.') && name.ends_with(".lock"))) {
            left.push_back(name);
        }
    }
    return left;
}

// Another process could take the file's lock now.
bool lockIsFree(const std::string& path) {
    const std::string lockFile = storage::FileLock::lockFileFor(path);
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return true;  // never made
    }
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class WriteFaultTest : public TempFolderTest {
protected:
    // A fresh root with the kind's files, and the program started on it.
    std::unique_ptr<Session> started(const Kind& kind, const std::string& name) {
        root = m_dir + name + "/";
        std::unique_ptr<Session> s = std::make_unique<Session>(root);
        for (const auto& [file, content] : kind.laidOut) {
            fs::create_directories(fs::path(root + file).parent_path());
            storage::writeFileAtomically(root + file, content);
        }
        s->start();
        return s;
    }

    std::string withoutRoot(std::string text) const {
        for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root)) {
            text.replace(at, root.size(), "<root>/");
        }
        return text;
    }

    std::string root;
};

TEST_F(WriteFaultTest, AFailedSaveKeepsTheOldFileAndSaysWhichFileAndWhy) {
    int row = 0;
    // The first save in a folder makes the file's lock file, which a folder that refuses new
    // names refuses first; a later save finds it there and is refused its temporary file.
    for (const bool lockFileThere : {false, true}) {
        for (const Kind& kind : kinds()) {
            for (const WriteFault fault : kind.faults) {
                SCOPED_TRACE(std::string(kind.name) + " / " + describe(fault) +
                             (lockFileThere ? " / lock file there" : " / first save"));
                std::unique_ptr<Session> s = started(kind, "row" + std::to_string(row++));
                const std::string path = root + kind.file;
                const std::string folder = fs::path(path).parent_path().string();
                if (lockFileThere) {
                    const storage::FileLock earlierSave(path);
                }
                const std::optional<std::string> old = contentOf(path);
                const std::set<std::string> before = namesIn(folder);
                s->ui.messages.clear();
                std::string refused;
                {
                    const InjectedFault injected(folder, fault);
                    kind.act(*s);
                    ASSERT_GT(injected.hits(), 0) << "the fault never met the save";
                    refused = injected.firstRefused();
                }
                EXPECT_EQ(contentOf(path), old);
                // A link whose add failed is not shown: the list holds what its file holds.
                // (A cut stays cut on screen; the next save of the whole list writes it.)
                const std::string_view name = kind.name;
                const bool shown = name.starts_with("list file: ") &&
                                   (name.ends_with(" added") || name.ends_with(" handed over"));
                if (shown) {
                    EXPECT_EQ(s->app.pictures().entries(), storage::readListFile(path));
                }
                EXPECT_EQ(leftBehind(folder, before), std::vector<std::string>{});
                EXPECT_TRUE(lockIsFree(path));
                EXPECT_EQ(s->messages(),
                          std::vector<std::string>{expectedMessage(kind, root, fault)});
                // With --gtest_output=xml the report holds what each row refused and said.
                RecordProperty(std::string(kind.name) + " / " + describe(fault) +
                                   (lockFileThere ? " / lock file there" : " / first save"),
                               "refused: " + withoutRoot(refused) + "; said: " +
                                   withoutRoot(s->messages().empty() ? "" : s->messages().front()));

                // The program goes on: once the fault is gone the same action saves.
                s->ui.messages.clear();
                kind.act(*s);
                EXPECT_EQ(s->messages(), std::vector<std::string>{});
                EXPECT_NE(contentOf(path), old);
                if (shown) {
                    EXPECT_EQ(s->app.pictures().entries(), storage::readListFile(path));
                }
                std::set<std::string> saved = before;
                saved.insert(fs::path(path).filename().string());
                EXPECT_EQ(leftBehind(folder, saved), std::vector<std::string>{});
            }
        }
    }
}

// Killed between writing its temporary file and renaming it over the old one: the old file is
// whole, and the next start clears the temporary away; nothing reads it as data meanwhile.
TEST_F(WriteFaultTest, AProcessKilledBeforeItsRenameLeavesTheOldFile) {
    int row = 0;
    for (const Kind& kind : kinds()) {
        if (!kind.writes) {
            continue;
        }
        SCOPED_TRACE(kind.name);
        const std::string name = "kill" + std::to_string(row++);
        std::optional<std::string> old;
        std::set<std::string> before;
        std::string folder;
        std::string here;
        {
            std::unique_ptr<Session> s = started(kind, name);
            here = root;
            folder = fs::path(root + kind.file).parent_path().string();
            old = contentOf(root + kind.file);
            before = namesIn(folder);

            int notify[2];
            ASSERT_EQ(::pipe(notify), 0);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(notify[0]);
                trapRenamesInto(folder, notify[1]);
                kind.act(*s);
                const char never = 'n';
                (void)::write(notify[1], &never, 1);
                ::_exit(0);
            }
            ::close(notify[1]);
            pollfd wait{notify[0], POLLIN, 0};
            char seen = 0;
            const bool trapped =
                ::poll(&wait, 1, 30000) == 1 && ::read(notify[0], &seen, 1) == 1 && seen == 'r';
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            ::close(notify[0]);
            ASSERT_TRUE(trapped) << "the save never reached its rename";
        }
        const std::string path = here + kind.file;
        EXPECT_EQ(contentOf(path), old);
        EXPECT_TRUE(lockIsFree(path));
        const std::vector<std::string> left = leftBehind(folder, before);
        ASSERT_EQ(left.size(), 1U) << "the killed save's temporary file";
        EXPECT_TRUE(left.front().starts_with(fs::path(path).filename().string() + ".tmp"))
            << left.front();

        // A start right after it takes no group or server from the temporary file (the store
        // is read from its own name alone).
        {
            Session next(here);
            next.start();
            const std::unique_ptr<Session> clean = started(kind, name + "clean");
            EXPECT_EQ(next.app.targetItems(), clean->app.targetItems());
            EXPECT_EQ(next.app.uploadSettings().names(), clean->app.uploadSettings().names());
        }
        // A start a while later clears it away, and the save works.
        const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(folder + "/" + left.front(), anHourAgo);
        Session later(here);
        later.start();
        EXPECT_EQ(leftBehind(folder, before), std::vector<std::string>{});
        EXPECT_EQ(contentOf(path), old);
        kind.act(later);
        EXPECT_EQ(later.messages(), std::vector<std::string>{});
        EXPECT_NE(contentOf(path), old);
    }
}

// A temporary file is cleared only when its writer is gone and it is not fresh: a save in
// progress in another process keeps its own.
TEST_F(WriteFaultTest, OnlyTemporariesOfEndedWritersAreCleared) {
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // A process that has ended: a child reaped at once.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const std::string gone = std::to_string(ended);
    const std::string alive = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool aged;
        bool cleared;
    };
    const Case cases[] = {
        {"default.fifi.tmp" + gone + "-0", true, true},
        {"options.ini.tmp" + gone + "-12", true, true},
        {"default.fifi.tmp" + gone + "-1", false, false},  // fresh: maybe another machine's
        {"default.fifi.tmp" + alive + "-0", true, false},  // its writer still runs
        {"default.fifi", true, false},
        {"notes.tmp" + gone, true, false},
        {"a.tmp" + gone + "-3.fifi", true, false},
        {".tmp" + gone + "-3", true, false},
    };
    for (const Case& c : cases) {
        storage::writeFileAtomically(m_dir + c.name, "x");
        if (c.aged) {
            fs::last_write_time(m_dir + c.name, old);
        }
    }
    storage::removeLeftTemporaries(m_dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storage::fileExists(m_dir + c.name), !c.cleared);
    }
}

}  // namespace
}  // namespace ambrel::test
