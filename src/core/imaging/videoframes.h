#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/imaging/picture.h"

namespace ambrel::imaging {

// Why a video could not be opened, in the four kinds the person is told apart; Other carries
// FFmpeg's own description.
enum class VideoOpenFailure { BadFormat, Memory, FileRead, FileOpen, Other };

// A video that cannot be opened, or that holds no video stream that can be decoded. what() is
// the text shown to the person.
class VideoOpenError : public ImageError {
public:
    VideoOpenError(VideoOpenFailure failure, const std::string& text)
        : ImageError(text), m_failure(failure) {}
    VideoOpenFailure failure() const { return m_failure; }

private:
    VideoOpenFailure m_failure;
};

// The message of each kind; Other has none of its own.
const char* videoOpenMessage(VideoOpenFailure failure);

// The frames of the first video stream of a local file, through FFmpeg: any container and
// codec FFmpeg reads. Frames come in presentation order, frame 0 first; read() turns one into
// a 24-bit picture, skip() passes over one without converting it. Every frame is given at
// the size of the first one. Sizes in the file are checked against maxPixels before anything
// is made from them; a packet the decoder refuses is passed over, as players do.
class VideoFrames {
public:
    // Throws VideoOpenError. Only the local file is read: no network or other protocol.
    explicit VideoFrames(const std::string& path, std::int64_t maxPixels = kMaxPixels);
    ~VideoFrames();
    VideoFrames(const VideoFrames&) = delete;
    VideoFrames& operator=(const VideoFrames&) = delete;

    // The stream's length in frames as its header gives it, or an estimate from its duration;
    // 0 when the file says neither.
    std::int64_t frameCount() const;
    int width() const;
    int height() const;
    // The number of the frame the next read() or skip() gives.
    std::int64_t position() const;

    // The next frame into picture; false at the end of the stream. Throws ImageError for a
    // frame of a size beyond maxPixels.
    bool read(Picture& picture);
    bool skip();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Whether the animated-GIF conversion takes frame n of a video of `frames` frames at `step`
// (1 or more): frame 1, then every step-th frame from frame 2 on, never beyond frames - 1;
// frame 0 never. frames 0 stands for a length the file does not give: then
// nothing bounds n.
constexpr bool takesFrame(std::int64_t n, std::int64_t frames, std::int64_t step) {
    if (step < 1 || n < 1 || (frames > 0 && n > frames - 1)) {
        return false;
    }
    return n == 1 || n % step == 0;
}

}  // namespace ambrel::imaging
