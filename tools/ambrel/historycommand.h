#pragma once

#include "core/platform/terminal_ui.h"
#include "options.h"

namespace ambrel::cli {

// "ambrel history": the uploads of the data folder, newest first, as a table or as one JSON
// array. It only reads: a data folder without a history prints nothing and is left without
// one. Returns the exit status (1 when the history cannot be read, told on ui).
int printHistory(const Options& options, platform::TerminalUi& ui);

// Checks --since at parse time, so a bad date is a usage error.
std::string sinceProblem(const std::string& value);

}  // namespace ambrel::cli
