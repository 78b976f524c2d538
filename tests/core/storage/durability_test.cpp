// What reaches the disk, and in which order, when a data file is replaced. The test program
// notes each fsync() and rename() while a test listens (support/syscallfaults.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/storage/listfile.h"
#include "core/storage/textfile.h"
#include "support/syscallfaults.h"
#include "support/tempfolder.h"

namespace ambrel::storage {
namespace {

using DurabilityTest = test::TempFolderTest;

// The content is on the disk before the new name is, and the name before the write returns:
// a power cut at any moment leaves the old file or the new one, never an empty one.
TEST_F(DurabilityTest, ReplacedFilesAreSyncedBeforeTheRenameAndTheFolderAfter) {
    const std::string file = m_dir + "default.fifi";
    const std::string folder = m_dir.substr(0, m_dir.size() - 1);
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"whole file", [&] { writeFileAtomically(file, "a||x\r\n"); }},
        {"private file", [&] { writePrivateFileAtomically(file, "secret"); }},
        {"add to a list", [&] { appendtothisfile("http://h/b.jpg", file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        {
            test::CallLog log;
            c.write();
            calls = std::move(log.calls);
        }

        std::size_t renamed = calls.size();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].starts_with("rename ") && calls[i].ends_with(" " + file)) {
                renamed = i;
            }
        }
        ASSERT_LT(renamed, calls.size()) << "no rename onto the file";
        const std::string temp = calls[renamed].substr(7, calls[renamed].size() - 8 - file.size());
        std::vector<std::string> expected = {"fsync " + temp, calls[renamed], "fsync " + folder};
        std::vector<std::string> seen;
        for (const std::string& call : calls) {
            if (call == expected[0] || call == expected[1] || call == expected[2]) {
                seen.push_back(call);
            }
        }
        EXPECT_EQ(seen, expected);
    }
}

// A picture goes out in many pieces (a bitmap's rows, more than one system call takes) and
// is only renamed into place: it can be made again, so nothing waits for the disk.
TEST_F(DurabilityTest, PartsAreJoinedInOrderAndRenamedWithoutWaitingForTheDisk) {
    const std::string file = m_dir + "wide.bmp";
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<std::span<const std::uint8_t>> parts;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        rows.emplace_back(static_cast<std::size_t>(i % 7), static_cast<std::uint8_t>('a' + i % 26));
        expected.append(rows.back().begin(), rows.back().end());
    }
    for (const auto& row : rows) {
        parts.emplace_back(row);
    }
    std::vector<std::string> calls;
    {
        test::CallLog log;
        writePartsAtomically(file, parts, Durability::Unsynced);
        calls = std::move(log.calls);
    }
    EXPECT_EQ(readBytes(file), expected);
    for (const std::string& call : calls) {
        EXPECT_FALSE(call.starts_with("fsync")) << call;
    }
    // What is left beside it is the file alone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace ambrel::storage
