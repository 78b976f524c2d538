// Any bytes as a video file, read through FFmpeg from a file in memory-backed storage: the
// opening ends in frames or a VideoOpenError, and the first frames read as pictures of the
// stream's size or end in an ImageError.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/imaging/videoframes.h"

namespace {

// The file each input is written to; it goes when the process ends.
struct VideoFile {
    std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                       "/ambrel-video-fuzz-" + std::to_string(::getpid()) + ".avi";
    ~VideoFile() { std::remove(path.c_str()); }
};

const std::string& videoPath() {
    static const VideoFile file;
    return file.path;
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
            if (i % 2 == 0 &&
                (picture.width() != video.width() || picture.height() != video.height())) {
                std::abort();
            }
        }
    } catch (const ImageError&) {
    }
    return 0;
}
