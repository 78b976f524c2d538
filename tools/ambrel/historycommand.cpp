#include "historycommand.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "core/history/history.h"
#include "core/history/since.h"
#include "core/platform/datafolder.h"
#include "core/storage/textfile.h"
#include "session.h"

namespace ambrel::cli {

namespace {

nlohmann::json recordJson(const history::Record& r) {
    return {{"id", r.id},
            {"time", r.time},
            {"target", r.target},
            {"kind", r.kind},
            {"source", r.source},
            {"sha256", r.sha256},
            {"size", r.size},
            {"remoteName", r.remoteName},
            {"link", r.link},
            {"thumbnail", r.thumbnail},
            {"deletion", r.deletion}};
}

// Characters as a terminal shows them: UTF-8 continuation bytes take no column.
std::size_t columns(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void printTable(const std::vector<history::Record>& records) {
    if (records.empty()) {
        return;
    }
    using Row = std::array<std::string, 5>;
    std::vector<Row> rows{{"TIME", "TARGET", "KIND", "LINK", "SOURCE"}};
    for (const history::Record& r : records) {
        rows.push_back({r.time, r.target, r.kind, r.link, r.source});
    }
    // The last column runs to the end of the line: a long path pads nothing.
    std::array<std::size_t, 4> width{};
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < width.size(); ++c) {
            width[c] = std::max(width[c], columns(row[c]));
        }
    }
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < width.size(); ++c) {
            line += row[c] + std::string(width[c] - columns(row[c]) + 2, ' ');
        }
        line += row[4];
        std::printf("%s\n", line.c_str());
    }
}

}  // namespace

std::string sinceProblem(const std::string& value) {
    return history::isSinceBound(value)
               ? std::string()
               : "not a UTC date or time such as 2026-12-01 or 2026-12-01T10:00: " + value;
}

int printHistory(const Options& options, platform::TerminalUi& ui) {
    const std::string folder = platform::resolveDataFolder(options.home, executableFolder());
    std::vector<history::Record> records;
    // Reading must not leave a history behind where none was.
    if (storage::fileExists(history::History::fileIn(folder))) {
        try {
            history::History h(folder);
            records = h.list({options.historyTarget, options.since,
                              options.items.empty() ? std::string() : options.items.front(), 0});
        } catch (const history::HistoryError& e) {
            ui.fail(e.what());
            return 1;
        }
    }
    if (options.json) {
        nlohmann::json out = nlohmann::json::array();
        for (const history::Record& r : records) {
            out.push_back(recordJson(r));
        }
        std::printf("%s\n",
                    out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else {
        printTable(records);
    }
    return 0;
}

}  // namespace ambrel::cli
