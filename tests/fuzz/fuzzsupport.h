#pragma once

// What the fuzz targets share: a failed property aborts (libFuzzer reports it as a crash),
// the input is cut into fields, and files go to a scratch folder in memory.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel::fuzz {

inline void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The input cut at every separator byte into at least `fields` fields (missing ones empty),
// the last one taking the rest, separators included.
inline std::vector<std::string> fields(std::string_view input, std::size_t fields,
                                       char separator = '\x01') {
    std::vector<std::string> out;
    while (out.size() + 1 < fields) {
        const std::size_t cut = input.find(separator);
        if (cut == std::string_view::npos) {
            break;
        }
        out.emplace_back(input.substr(0, cut));
        input.remove_prefix(cut + 1);
    }
    out.emplace_back(input);
    out.resize(fields);
    return out;
}

// A folder of this process's own on tmpfs, where a sync costs nothing; ends with "/". It
// goes when the process exits.
inline const std::string& scratchFolder() {
    struct Folder {
        std::string path;
        Folder() {
            std::string pattern = "/dev/shm/ambrel-fuzz-XXXXXX";
            if (::access("/dev/shm", W_OK) != 0) {
                pattern = "/tmp/ambrel-fuzz-XXXXXX";
            }
            check(::mkdtemp(pattern.data()) != nullptr);
            path = pattern + "/";
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

}  // namespace ambrel::fuzz
