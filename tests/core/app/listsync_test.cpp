// A list file changed by another process (the terminal front end, a second copy) while the
// window holds the list: neither side's change may be lost, and the window shows the other's.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/storage/listfile.h"
#include "core/storage/names.h"
#include "support/appfixture.h"

namespace ambrel::test {
namespace {

using storage::Entry;

std::vector<std::string> pathsOf(const std::vector<Entry>& entries) {
    std::vector<std::string> paths;
    for (const Entry& e : entries) {
        paths.push_back(e.path);
    }
    return paths;
}

class ListSyncTest : public AppFixture {
protected:
    std::string list() const { return folder + "listing/default.fifi"; }
    std::vector<std::string> filePaths() const { return pathsOf(storage::readListFile(list())); }
    std::vector<std::string> shown() { return pathsOf(core().pictures().entries()); }
    void loadWith(const std::vector<std::string>& links) {
        write("listing/default.fifi", "");
        for (const std::string& l : links) {
            storage::appendtothisfile(l, list());
        }
        core().startup({});
    }
    // Another process's whole-list rewrite.
    void rewriteElsewhere(const std::vector<std::string>& links) {
        std::vector<Entry> entries;
        for (const std::string& l : links) {
            entries.push_back({storage::exturlname(l), l});
        }
        storage::writeListFile(list(), entries);
    }
};

TEST_F(ListSyncTest, WholeListSaveKeepsWhatAnotherProcessChanged) {
    const struct {
        const char* name;
        std::function<void()> elsewhere;  // another process, after this one loaded a b c
        std::function<void()> here;       // this one's unsaved change
        std::vector<std::string> saved;
    } cases[] = {
        {"an add elsewhere survives a removal here",
         [&] { storage::appendtothisfile("http://h/d.jpg", list()); },
         [&] { core().pictures().remove(1); },
         {"http://h/a.jpg", "http://h/c.jpg", "http://h/d.jpg"}},
        {"a removal elsewhere is not undone by saving the old list",
         [&] {
             rewriteElsewhere({"http://h/a.jpg", "http://h/b.jpg"});
         },
         [] {},
         {"http://h/a.jpg", "http://h/b.jpg"}},
        {"both remove, both removals stay",
         [&] {
             rewriteElsewhere({"http://h/a.jpg", "http://h/b.jpg"});
         },
         [&] { core().pictures().remove(0); },
         {"http://h/b.jpg"}},
        {"an order made here stays, the other's add goes to the end",
         [&] { storage::appendtothisfile("http://h/d.jpg", list()); },
         [&] {
             core().pictures().reorder({2, 1, 0});
         },
         {"http://h/c.jpg", "http://h/b.jpg", "http://h/a.jpg", "http://h/d.jpg"}},
        {"a link added here is written once",
         [] {},
         [&] { core().addlinkifnew("http://h/e.jpg", app::NameRule::Url); },
         {"http://h/a.jpg", "http://h/b.jpg", "http://h/c.jpg", "http://h/e.jpg"}},
        {"an add here and then one elsewhere: both stay",
         [] {},
         [&] {
             core().addlinkifnew("http://h/e.jpg", app::NameRule::Url);
             storage::appendtothisfile("http://h/d.jpg", list());
             core().pictures().remove(0);
         },
         {"http://h/b.jpg", "http://h/c.jpg", "http://h/e.jpg", "http://h/d.jpg"}},
        {"an add elsewhere between two saves here",
         [] {},
         [&] {
             core().pictures().remove(2);
             core().savepicmyfile(list());
             storage::appendtothisfile("http://h/d.jpg", list());
             core().pictures().remove(0);
         },
         {"http://h/b.jpg", "http://h/d.jpg"}},
        {"the same entries rewritten elsewhere with other line ends: nothing changes",
         [&] {
             write("listing/default.fifi",
                   "a||http://h/a.jpg\nb||http://h/b.jpg\nc||http://h/c.jpg");
         },
         [&] { core().pictures().remove(1); },
         {"http://h/a.jpg", "http://h/c.jpg"}},
        {"the same entry twice elsewhere: both copies stay",
         [&] {
             storage::appendtothisfile("http://h/a.jpg", list());
             storage::appendtothisfile("http://h/a.jpg", list());
         },
         [] {},
         {"http://h/a.jpg", "http://h/b.jpg", "http://h/c.jpg", "http://h/a.jpg",
          "http://h/a.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        loadWith({"http://h/a.jpg", "http://h/b.jpg", "http://h/c.jpg"});
        c.elsewhere();
        c.here();
        core().savepicmyfile(list());
        EXPECT_EQ(filePaths(), c.saved);
        EXPECT_EQ(shown(), c.saved);
    }
}

TEST_F(ListSyncTest, SavingAListNeverLoadedKeepsTheFilesEntries) {
    rewriteElsewhere({"http://h/x.jpg"});
    core().pictures().assign({{"y", "http://h/y.jpg"}});
    core().savepicmyfile(list());
    EXPECT_EQ(filePaths(), (std::vector<std::string>{"http://h/y.jpg", "http://h/x.jpg"}));
}

TEST_F(ListSyncTest, ReloadShowsTheOtherProcessesChangesAndKeepsTheSelection) {
    loadWith({"http://h/a.jpg", "http://h/b.jpg", "http://h/c.jpg"});
    core().pictures().setSelection({2});
    EXPECT_FALSE(core().reloadChangedList()) << "nothing changed yet";

    // The window's own add is in the file and in the list already: not shown twice.
    core().addlinkifnew("http://h/own.jpg", app::NameRule::Url);
    EXPECT_FALSE(core().reloadChangedList());

    rewriteElsewhere({"http://h/b.jpg", "http://h/c.jpg", "http://h/own.jpg"});
    storage::appendtothisfile("http://h/new.jpg", list());
    EXPECT_TRUE(core().reloadChangedList());
    EXPECT_EQ(shown(), (std::vector<std::string>{"http://h/b.jpg", "http://h/c.jpg",
                                                 "http://h/own.jpg", "http://h/new.jpg"}));
    ASSERT_EQ(core().pictures().selectedRows(), std::vector<int>{1});
    EXPECT_FALSE(core().reloadChangedList());
}

TEST_F(ListSyncTest, ReloadLeavesAnotherGroupsFileAlone) {
    loadWith({"http://h/a.jpg"});
    storage::appendtothisfile("http://h/other.jpg", folder + "listing/other.fifi");
    EXPECT_FALSE(core().reloadChangedList());
    EXPECT_EQ(shown(), std::vector<std::string>{"http://h/a.jpg"});
}

TEST_F(ListSyncTest, GroupsMadeOrDeletedElsewhereShowAndTheChosenOneStaysChosen) {
    write("listing/b.fifi", "");
    write("listing/d.fifi", "");
    loadWith({"http://h/a.jpg"});
    using Items = std::vector<std::string>;
    ASSERT_EQ(core().targetItems(), (Items{"", "b", "d", "default"}));
    core().setTargetIndex(2);  // "d"
    EXPECT_FALSE(core().reloadChangedGroups()) << "nothing changed yet";

    // A group made here goes last, as Create puts it; the folder's order does not move it.
    write("listing/a.fifi", "");
    core().setTargetItems({"", "b", "d", "default", "a"}, 2);
    EXPECT_FALSE(core().reloadChangedGroups());

    // Made elsewhere: after what is shown, in folder order; deleted elsewhere: dropped.
    write("listing/c 13:45.fifi", "");
    write("listing/0.fifi", "");
    std::filesystem::remove(folder + "listing/b.fifi");
    EXPECT_TRUE(core().reloadChangedGroups());
    EXPECT_EQ(core().targetItems(), (Items{"", "d", "default", "a", "0", "c 13:45"}));
    EXPECT_EQ(core().targetGroupName(), "d");

    std::filesystem::remove(folder + "listing/d.fifi");
    EXPECT_TRUE(core().reloadChangedGroups());
    EXPECT_EQ(core().targetItems(), (Items{"", "default", "a", "0", "c 13:45"}));
    EXPECT_EQ(core().targetIndex(), 0) << "the chosen group is gone: the list itself";
}

// Two application objects over one data folder: the window and a terminal command.
TEST_F(ListSyncTest, AWindowAndACommandOverOneFolderLoseNothing) {
    loadWith({"http://h/a.jpg", "http://h/dead.jpg"});
    app::Tmyambrel command(folder, app::Services{ui, clipboard, browser, *registry, shell});
    command.startup({});
    // The command removes an entry while the window adds one, then saves.
    command.pictures().remove(1);
    core().addlinkifnew("http://h/window.jpg", app::NameRule::Url);
    command.savepicmyfile(list());
    EXPECT_EQ(filePaths(), (std::vector<std::string>{"http://h/a.jpg", "http://h/window.jpg"}));
    // The window takes the removal in, and its own later save keeps it.
    EXPECT_TRUE(core().reloadChangedList());
    EXPECT_EQ(shown(), filePaths());
    core().savepicmyfile(list());
    EXPECT_EQ(filePaths(), (std::vector<std::string>{"http://h/a.jpg", "http://h/window.jpg"}));
}

class HeldAddsTest : public AppFixture, private app::AppObserver {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        core().addObserver(this);
    }
    void TearDown() override {
        core().removeObserver(this);
        AppFixture::TearDown();
    }
    void linkAdded(const std::string& link) override { told.push_back(link); }
    std::vector<std::string> told;
};

TEST_F(HeldAddsTest, WithWritesOffTheRulesRunButNothingIsWritten) {
    storage::appendtothisfile("http://h/listed.jpg", folder + "listing/default.fifi");
    const std::string before = read("listing/default.fifi");
    core().startup({});
    core().setWriteAdds(false);
    core().fileSettings().usetheextfeature = true;
    core().fileSettings().excextensions = ".js;";
    core().withBatchedAdds([&] {
        for (const char* link : {"http://h/listed.jpg", "http://h/new.jpg", "http://h/new.jpg",
                                 "http://h/script.js", "no link"}) {
            core().addlinkifnew(link, app::NameRule::Url);
        }
    });
    core().addonelink("/home/u/result.jpg");
    EXPECT_EQ(told, (std::vector<std::string>{"http://h/new.jpg", "/home/u/result.jpg"}));
    EXPECT_EQ(read("listing/default.fifi"), before);
    EXPECT_EQ(pathsOf(core().pictures().entries()),
              std::vector<std::string>{"http://h/listed.jpg"});
}

TEST_F(HeldAddsTest, WrittenAddsAreToldToo) {
    core().startup({});
    core().addlinkifnew("http://h/a.jpg", app::NameRule::Url);
    EXPECT_EQ(told, std::vector<std::string>{"http://h/a.jpg"});
    EXPECT_EQ(read("listing/default.fifi"), "a||http://h/a.jpg\r\n");
}

}  // namespace
}  // namespace ambrel::test
