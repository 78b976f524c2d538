#include "core/servers/uploadsettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/servers/definition.h"
#include "core/storage/settings.h"
#include "core/storage/textfile.h"
#include "support/tempfolder.h"

namespace ambrel::servers {
namespace {

using Names = std::vector<std::string>;

class UploadSettingsListTest : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directory(m_dir + "upfiles");
    }
    void definitions(const Names& files) {
        for (const std::string& f : files) {
            storage::writeFileAtomically(m_dir + "upfiles/" + f,
                                         "<url>" + f + "</url>\r\n<ftp>\r\n");
        }
    }
    void options(const std::string& text) {
        storage::writeFileAtomically(m_dir + storage::kOptionsFile, text);
    }
    UploadSettingsList filled() {
        UploadSettingsList list;
        list.fill(m_dir);
        return list;
    }
};

TEST_F(UploadSettingsListTest, ListsDefinitionsInFolderOrderByTheirNameBeforeTheFirstDot) {
    definitions({"beta.txt", "Alpha.txt", "gamma.old.txt", "a-b.txt", "a.txt"});
    storage::writeFileAtomically(m_dir + "upfiles/readme", "");
    storage::writeFileAtomically(m_dir + "upfiles/beta.txt.tmp12-0", "");
    const UploadSettingsList list = filled();
    EXPECT_EQ(list.names(), (Names{"a-b", "a", "Alpha", "beta", "gamma"}));
    // The dotted file is addressed by its listed name, which names no file.
    EXPECT_EQ(loadDefinition(m_dir, "gamma").field("url"), "");
}

TEST_F(UploadSettingsListTest, StartsOnTheStoredDefaultPosition) {
    definitions({"a.txt", "b.txt", "c.txt"});
    struct Case {
        const char* name;
        const char* options;  // nullptr: no options file
        int selected;
    };
    const Case cases[] = {
        {"no options file", nullptr, 0},
        {"no key", "<downdir>d</downdir>", 0},
        {"empty counts as 1", "<useupset></useupset>", 0},
        {"third", "<useupset>3</useupset>", 2},
        {"past the end", "<useupset>4</useupset>", -1},
        {"zero", "<useupset>0</useupset>", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_dir + storage::kOptionsFile);
        if (c.options != nullptr) {
            options(c.options);
        }
        EXPECT_EQ(filled().selected(), c.selected);
    }

    options("<useupset>two</useupset>");
    UploadSettingsList list;
    EXPECT_THROW(list.fill(m_dir), ConversionError);
    EXPECT_EQ(list.names().size(), 3u);
    EXPECT_EQ(list.selected(), -1);
}

TEST_F(UploadSettingsListTest, DeletingSelectsTheSecondEntryAndKeepsTheStoredPosition) {
    definitions({"a.txt", "b.txt", "c.txt"});
    options("<useupset>2</useupset>");
    UploadSettingsList list = filled();
    list.select(0);
    list.deleteSelected(m_dir);
    EXPECT_FALSE(storage::fileExists(definitionPath(m_dir, "a")));
    EXPECT_EQ(list.names(), (Names{"b", "c"}));
    EXPECT_EQ(list.current(), "c");
    // The stored default follows its definition up the list.
    EXPECT_EQ(storage::readOption(m_dir, "useupset"), "1");
    EXPECT_EQ(filled().current(), "b");

    // A file already gone is no error; fewer than two left selects nothing.
    std::filesystem::remove(definitionPath(m_dir, "c"));
    list.deleteSelected(m_dir);
    EXPECT_EQ(list.names(), Names{"b"});
    EXPECT_EQ(list.selected(), -1);
    list.deleteSelected(m_dir);  // nothing selected: nothing happens
    EXPECT_EQ(list.names(), Names{"b"});
}

TEST_F(UploadSettingsListTest, ADefinitionThatCannotBeDeletedStaysListed) {
    definitions({"a.txt"});
    std::filesystem::create_directories(m_dir + "upfiles/stuck.txt/inside");
    UploadSettingsList list = filled();
    list.select(1);
    ASSERT_EQ(list.current(), "stuck");
    EXPECT_THROW(list.deleteSelected(m_dir), storage::IoError);
    EXPECT_EQ(list.names(), (Names{"a", "stuck"}));
    EXPECT_EQ(list.current(), "stuck");
}

TEST_F(UploadSettingsListTest, NewNamesTakeTheirPlaceInTheOrderOfTheNextStart) {
    definitions({"Alpha.txt", "beta.txt", "gamma.txt"});
    UploadSettingsList list = filled();
    list.select(1);
    for (const char* added : {"al", "a", "a-b", "zed", "Beta2"}) {
        definitions({std::string(added) + ".txt"});
        list.insert(added);
    }
    EXPECT_EQ(list.names(), filled().names());
    EXPECT_EQ(list.current(), "beta");
    EXPECT_TRUE(list.contains("zed"));
    EXPECT_FALSE(list.contains("Zed"));
}

TEST_F(UploadSettingsListTest, ReselectingTakesTheStoredPositionOnlyWhenOneIsStored) {
    definitions({"a.txt", "b.txt", "c.txt"});
    UploadSettingsList list = filled();
    list.select(2);
    list.reselectDefault(m_dir);  // no options file
    EXPECT_EQ(list.selected(), 2);
    options("<useupset></useupset>");
    list.reselectDefault(m_dir);
    EXPECT_EQ(list.selected(), 2);
    options("<useupset>2</useupset>");
    list.reselectDefault(m_dir);
    EXPECT_EQ(list.selected(), 1);
    options("<useupset>x</useupset>");
    EXPECT_THROW(list.reselectDefault(m_dir), ConversionError);
    EXPECT_EQ(list.selected(), 1);
}

TEST_F(UploadSettingsListTest, AddingANameKeepsTheCurrentAndTheDefaultOnTheirDefinitions) {
    struct Case {
        const char* name;
        const char* options;  // nullptr: no options file
        const char* added;
        const char* stored;   // "useupset" afterwards; nullptr: no options file
        const char* atStart;  // the current definition of the next start
    };
    const Case cases[] = {
        {"new name before the default", "<useupset>2</useupset>", "a", "3", "d"},
        {"new name at the default's place", "<useupset>2</useupset>", "c", "3", "d"},
        {"new name after the default", "<useupset>1</useupset>", "c", "1", "b"},
        {"empty counts as the first", "<useupset></useupset>", "a", "2", "b"},
        {"a position past the end stays no default", "<useupset>4</useupset>", "e", "0", ""},
        {"no default", "<useupset>0</useupset>", "a", "0", ""},
        {"a name already listed", "<useupset>2</useupset>", "b", "2", "d"},
        {"no options file", nullptr, "a", nullptr, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_dir + "upfiles");
        std::filesystem::create_directory(m_dir + "upfiles");
        std::filesystem::remove(m_dir + storage::kOptionsFile);
        definitions({"b.txt", "d.txt", "f.txt"});
        if (c.options != nullptr) {
            options(c.options);
        }
        UploadSettingsList list = filled();
        list.select(2);
        definitions({std::string(c.added) + ".txt"});
        list.add(m_dir, c.added);
        EXPECT_EQ(list.names(), filled().names());
        EXPECT_EQ(list.current(), "f");
        if (c.stored == nullptr) {
            EXPECT_FALSE(storage::fileExists(m_dir + storage::kOptionsFile));
        } else {
            EXPECT_EQ(storage::readOption(m_dir, "useupset"), c.stored);
        }
        EXPECT_EQ(filled().current(), c.atStart);
    }

    // A stored position that is no number is reported once the name is listed.
    options("<useupset>x</useupset>");
    UploadSettingsList list;
    EXPECT_THROW(list.fill(m_dir), ConversionError);
    definitions({"c.txt"});
    EXPECT_THROW(list.add(m_dir, "c"), ConversionError);
    EXPECT_TRUE(list.contains("c"));
}

TEST_F(UploadSettingsListTest, DeletingKeepsTheDefaultOnItsDefinition) {
    struct Case {
        const char* name;
        const char* stored;
        int deleted;
        const char* after;    // "useupset" afterwards
        const char* atStart;  // the current definition of the next start
    };
    const Case cases[] = {
        {"deleted before the default", "3", 0, "2", "c"},
        {"deleted after the default", "1", 2, "1", "a"},
        {"the default deleted", "2", 1, "2", "c"},
        {"the last one deleted while it was the default", "4", 3, "4", ""},
        {"no default", "0", 0, "0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_dir + "upfiles");
        std::filesystem::create_directory(m_dir + "upfiles");
        definitions({"a.txt", "b.txt", "c.txt", "d.txt"});
        options(std::string("<useupset>") + c.stored + "</useupset>");
        UploadSettingsList list = filled();
        list.select(c.deleted);
        list.deleteSelected(m_dir);
        EXPECT_EQ(storage::readOption(m_dir, "useupset"), c.after);
        EXPECT_EQ(filled().current(), c.atStart);
    }

    // A stored position that is no number does not stop the deletion.
    std::filesystem::remove_all(m_dir + "upfiles");
    std::filesystem::create_directory(m_dir + "upfiles");
    definitions({"a.txt", "b.txt", "c.txt"});
    options("<useupset>x</useupset>");
    UploadSettingsList list;
    EXPECT_THROW(list.fill(m_dir), ConversionError);
    list.select(0);
    EXPECT_NO_THROW(list.deleteSelected(m_dir));
    EXPECT_EQ(list.names(), (Names{"b", "c"}));
    EXPECT_EQ(storage::readOption(m_dir, "useupset"), "x");
}

}  // namespace
}  // namespace ambrel::servers
