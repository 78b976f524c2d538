// libFuzzer target: the per-user store's file on any bytes. Whatever the file holds, the
// store reads it, and what it writes back after a change reads back the same: adding a key
// and deleting it again leaves the file as the first rewrite made it. Built with
// -DAMBREL_FUZZ=ON and clang.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "core/platform/registry.h"
#include "core/storage/textfile.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ambrel::fuzz::check;
    using ambrel::platform::RegistryStore;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string path = ambrel::fuzz::scratchFolder() + "registry.reg";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << input;

    RegistryStore store(path);
    check(store.unreadable().empty());
    // The first key line's key and the first value line's name, as a reader asks for them.
    const std::size_t open = input.find('[');
    const std::size_t close = input.find(']', open == std::string::npos ? 0 : open);
    const std::string key = open != std::string::npos && close != std::string::npos
                                ? input.substr(open + 1, close - open - 1)
                                : std::string("HKEY_CURRENT_USER\\Software");
    const std::size_t quote = input.find('"');
    const std::string name =
        quote == std::string::npos ? std::string() : input.substr(quote + 1, 8);
    (void)store.stringValue(key, name);
    (void)store.value(key, "");

    // A key of the fuzzer's own, which the file does not hold already.
    std::string lowered = input;
    for (char& c : lowered) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    std::string mark = "probe";
    while (lowered.find(mark) != std::string::npos) {
        mark += 'x';
    }
    const std::string probe = "HKEY_CURRENT_USER\\Software\\Fuzz\\" + mark;
    check(store.createKey(probe) && store.keyExists(probe));
    check(store.setString(probe, name, input.substr(0, 64)));
    check(store.stringValue(probe, name) == input.substr(0, 64));
    const std::string first = ambrel::storage::readBytes(path);

    RegistryStore again(path);
    check(again.stringValue(probe, name) == input.substr(0, 64));
    check(again.createKey(probe + "\\Sub") && again.deleteKey(probe + "\\Sub"));
    check(ambrel::storage::readBytes(path) == first);
    return 0;
}
