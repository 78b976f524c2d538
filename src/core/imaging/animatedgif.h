#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/imaging/picture.h"

namespace ambrel::imaging {

// An animated GIF made one frame at a time, held between its start and its finish. Each
// frame is reduced to its own palette of at most 256 colours (libimagequant, Floyd–Steinberg
// dithering) and compressed with LZW (giflib) as it is added, so only the file grows in
// memory. The canvas is the first frame's size; the first frame carries the endless-loop
// block.
class AnimatedGif {
public:
    AnimatedGif();
    ~AnimatedGif();
    AnimatedGif(const AnimatedGif&) = delete;
    AnimatedGif& operator=(const AnimatedGif&) = delete;

    // Discards an unfinished GIF and begins an empty one.
    void StartAnimatedGif();
    // Appends picture as a frame shown for delayMs div 10 hundredths of a second and gives its
    // index. With transparent, the colour of the frame's bottom-left pixel is see-through.
    // Throws ImageError when no GIF is started, for a picture of another size than the first
    // frame, or one a GIF cannot hold (above 65535 pixels a side).
    int AddGifFrame(const Picture& picture, bool transparent, std::uint16_t delayMs);
    // The finished file; the GIF under construction is released. Throws ImageError when no
    // GIF is started or it has no frame.
    std::vector<std::uint8_t> FinishAnimatedGif();

    // Drops the GIF under construction, if any.
    void discard();
    bool started() const { return m_state != nullptr; }
    int frameCount() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The GIF delay of a frame in hundredths of a second.
inline constexpr int gifDelay(std::uint16_t milliseconds) {
    return milliseconds / 10;
}

}  // namespace ambrel::imaging
