// Any bytes as a video file, read through FFmpeg from a file in memory-backed storage: the
// opening ends in frames or a VideoOpenError, and the first frames read as pictures of the
// stream's size or end in an ImageError.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/imaging/videoframes.h"
#include "fuzzsupport.h"

namespace {

// The file each input is written to, in the scratch folder that goes when the process ends.
const std::string& videoPath() {
    static const std::string path = ambrel::fuzz::scratchFolder() + "video.avi";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ambrel::imaging;
    std::ofstream(videoPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        VideoFrames video(videoPath(), 1 << 20);
        Picture picture;
        for (int i = 0; i < 4 && (i % 2 == 0 ? video.read(picture) : video.skip()); ++i) {
            if (i % 2 == 0) {
                ambrel::fuzz::check(picture.width() == video.width() &&
                                    picture.height() == video.height());
            }
        }
    } catch (const ImageError&) {
    }
    return 0;
}
