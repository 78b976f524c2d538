#pragma once

#include <string_view>

namespace ambrel::history {

// Whether text is a UTC date or time the history's filter can start at: "2026-12-01",
// "2026-12-01T10:00" or "2026-12-01T10:00:30", a space allowed for the "T" and a "Z" at the
// end. The date must exist and the time be one of that day, so that "2026-02-30" or
// "2026-12-01T25:00" is refused instead of comparing as text with whatever follows.
bool isSinceBound(std::string_view text);

}  // namespace ambrel::history
