#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ambrel::platform {

// A bitmap as the clipboard holds it: 24-bit pixels in blue, green, red order, rows from
// the top, each row packed (width * 3 bytes).
struct ClipboardBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The desktop clipboard's bitmap.
class PictureClipboard {
public:
    virtual ~PictureClipboard() = default;
    // nullopt when the clipboard holds no bitmap.
    virtual std::optional<ClipboardBitmap> bitmap() const = 0;
};

// A clipboard bitmap held in memory: for tests and for programs without a display.
class MemoryPictureClipboard final : public PictureClipboard {
public:
    std::optional<ClipboardBitmap> held;
    std::optional<ClipboardBitmap> bitmap() const override { return held; }
};

}  // namespace ambrel::platform
