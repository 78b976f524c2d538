// libFuzzer target: list file lines on any bytes. What is read writes back and reads back
// the same, the new-link test agrees with the file's lines, and an added link lands as one
// more line after the ones that were there. Built with -DAMBREL_FUZZ=ON and clang.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/listfile.h"
#include "core/storage/textfile.h"
#include "fuzzsupport.h"

namespace {

using ambrel::fuzz::check;
using ambrel::storage::Entry;

// The lines of a text, split at CR LF, LF or CR, as literally as it can be written.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line += text[i];
            open = true;
        }
    }
    if (open) {
        lines.push_back(line);
    }
    return lines;
}

void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ambrel::storage;
    // "link \x01 file bytes"
    const auto parts =
        ambrel::fuzz::fields(std::string_view(reinterpret_cast<const char*>(data), size), 2);
    const std::string& link = parts[0];
    const std::string& bytes = parts[1];
    const std::string path = ambrel::fuzz::scratchFolder() + "default.fifi";
    put(path, bytes);

    const std::vector<std::string> lines = linesOf(bytes);
    const std::vector<Entry> entries = readListFile(path);
    check(entries.size() == lines.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const std::string& line = lines[i];
        check(e.name.find("||") == std::string::npos);
        if (line.find("||") != std::string::npos) {
            check(e.name + "||" + e.path == line);
        } else {
            check(e.name.empty() && e.path == (line.empty() ? "" : line.substr(1)));
        }
    }
    for (std::size_t i = 0; i < lines.size() && i < 4; ++i) {
        check(!truc222(lines[i], path));
    }
    bool listed = false;
    for (const std::string& line : lines) {
        listed = listed || line == link;
    }
    check(truc222(link, path) == !listed);

    // What was read is written as name "||" path lines and reads back the same.
    writeListFile(path, entries);
    check(readListFile(path) == entries);

    // An added link: refused with a line break, else one more line after the old ones.
    put(path, bytes);
    if (link.find_first_of("\r\n") != std::string::npos) {
        try {
            appendtothisfile(link, path);
            check(false);
        } catch (const IoError&) {
        }
        check(readBytes(path) == bytes);
        return 0;
    }
    appendtothisfile(link, path);
    std::vector<std::string> after = linesOf(readBytes(path));
    check(after.size() == lines.size() + 1);
    check(after.back() == listLineFor(link));
    after.pop_back();
    check(after == lines);
    check(!truc222(listLineFor(link), path));
    // The added entry reads back as the link itself.
    check(readListFile(path).back().path == link);
    return 0;
}
