#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ambrel::integration {

// The longest hand-over text a running copy takes from a message; the rest is cut off.
inline constexpr std::size_t kHandOverTextMax = 254;

// A hand-over text is one line. A CR or LF in it would let whoever sends it (any web page
// can open an "ambrel:" link) write lines of its choosing into a list file; a NUL has no
// place in an address. Such a text is refused on every path, before anything is done.
inline bool isOneLineHandOver(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// A hand-over text longer than kHandOverTextMax would arrive cut: an address that leads
// nowhere, added or copied as if it were the picture's. The senders that can tell the person
// (ambrel-send, the browser extension's host) refuse it instead.
inline bool fitsHandOver(std::string_view text) {
    return text.size() <= kHandOverTextMax;
}

// Why a text of `size` bytes was refused.
inline std::string tooLongHandOver(std::size_t size) {
    return "This address is too long for My Ambrel: " + std::to_string(size) +
           " bytes, and a hand-over holds at most " + std::to_string(kHandOverTextMax) +
           ". Nothing was added or copied.";
}

// What the person is told when a hand-over text is refused.
inline constexpr const char* kMultiLineHandOver =
    "A link handed over to My Ambrel was refused: it holds a line break or a NUL character, "
    "which would write more than one line into the list. Nothing was added or copied.";

}  // namespace ambrel::integration
