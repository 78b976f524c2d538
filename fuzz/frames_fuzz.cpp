// The frame chooser over a GIF's frames: the first bytes are the person's presses (up,
// down, a typed number), the rest the GIF. Whatever was pressed, the frame chosen is one
// the GIF holds, and drawing it ends in a picture of the canvas size or an ImageError.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/imaging/framechooser.h"
#include "core/imaging/gifcodec.h"
#include "core/imaging/videoframes.h"
#include "fuzzsupport.h"

namespace {

using ambrel::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ambrel::imaging;
    constexpr std::size_t kPresses = 8;
    if (size < kPresses) {
        return 0;
    }
    // The chooser lives on from the GIF before, as it does for the run.
    static FrameChooser chooser;
    int changes = 0;
    chooser.onChanged = [&changes] { ++changes; };
    try {
        const GifFrames gif(std::vector<std::uint8_t>(data + kPresses, data + size), 1 << 22);
        check(gif.frameCount() >= 1);
        chooser.setHighest(gif.frameCount() - 1);
        check(chooser.number() >= 0 && chooser.number() <= chooser.highest());
        for (std::size_t i = 0; i < kPresses; ++i) {
            const auto press = static_cast<std::int8_t>(data[i]);
            if (press == 1) {
                chooser.up();
            } else if (press == -1) {
                chooser.down();
            } else {
                chooser.setNumber(press);
            }
        }
        check(changes == 1 + static_cast<int>(kPresses));
        const int chosen = chooser.chosenFrame();
        check(chosen >= 0 && chosen < gif.frameCount());
        const Picture picture = gif.frame(chosen);
        check(picture.width() == gif.width() && picture.height() == gif.height());
        // The video conversion's choice of frames by the same count never names frame 0
        // nor one past the end.
        for (std::int64_t n = 0; n <= gif.frameCount(); ++n) {
            if (takesFrame(n, gif.frameCount(), 1 + (data[0] & 3))) {
                check(n >= 1 && n < gif.frameCount());
            }
        }
    } catch (const ImageError&) {
    }
    chooser.onChanged = nullptr;
    return 0;
}
