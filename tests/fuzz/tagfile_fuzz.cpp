// libFuzzer target: the tag file reader and updater on any key, value and text. The update
// is made in memory and through the file; a written value must read back wherever the text
// before it could be read. Built with -DAMBREL_FUZZ=ON and clang.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "core/storage/tagfile.h"
#include "core/storage/textfile.h"
#include "fuzzsupport.h"

namespace {

using ambrel::fuzz::check;

// Whether the key's first element can be told: a closing tag never comes before the
// first opening tag, nor stands without one.
bool readable(const std::string& text, const std::string& key) {
    const std::string open = "<" + key + ">";
    const std::size_t start = text.find(open);
    const std::size_t end = text.find("</" + key + ">");
    if (start == std::string::npos) {
        return end == std::string::npos;
    }
    return end == std::string::npos || end >= start + open.size();
}

void checkRead(const std::string& text, const std::string& key) {
    const std::string value = ambrel::storage::getfromstrxml(text, key);
    if (!value.empty()) {
        const std::string element = "<" + key + ">" + value + "</" + key + ">";
        check(text.find(element) == text.find("<" + key + ">"));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ambrel::storage;
    // "key \x01 value \x01 text"
    const auto parts =
        ambrel::fuzz::fields(std::string_view(reinterpret_cast<const char*>(data), size), 3);
    const std::string& key = parts[0];
    const std::string& value = parts[1];
    const std::string& text = parts[2];

    checkRead(text, key);
    const std::string updated = withxmlentry(text, key, value);
    checkRead(updated, key);
    // A key holding "<" could match across its own element's edges, and a value holding the
    // closing tag ends its element early: neither can read back.
    const bool roundTrip =
        key.find('<') == std::string::npos && value.find("</" + key + ">") == std::string::npos;
    if (roundTrip && readable(text, key)) {
        check(getfromstrxml(updated, key) == value);
        check(withxmlentry(updated, key, value) == updated);
    }

    // Through the file: a missing one when the text is empty.
    const std::string path = ambrel::fuzz::scratchFolder() + "options.ini";
    std::remove(path.c_str());
    if (!text.empty()) {
        std::ofstream(path, std::ios::binary) << text;
    }
    check(updatexmlconfigfilefromxmlentry(path, key, value));
    const std::string loaded = LoadFile(path);
    const std::string before = text.empty() ? std::string() : crlfLines(text);
    check(readBytes(path) == withxmlentry(before, key, value));
    // Reading the file makes every line break CR LF: a key or value holding one changes.
    if (roundTrip && readable(before, key) &&
        (key + value).find_first_of("\r\n") == std::string::npos) {
        check(getfromstrxml(loaded, key) == value);
    }
    return 0;
}
