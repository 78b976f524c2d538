/*
 * Decodes the first video stream of a local file that is not cover art, using FFmpeg, and hands
 * its frames out one at a time as BGR24 pictures. The constructor opens the container through the
 * file protocol only and picks the stream. It checks the header size against maxPixels, opens a
 * decoder and estimates the frame count. Any failure throws VideoOpenError, whose kind openError
 * chooses. State owns every FFmpeg object through deleters that call FFmpeg's own free functions.
 * read() and skip() both pull through State::decode, which asks feed for packets until a frame
 * comes or the stream ends. read() then scales the frame into the picture through a cached swscale
 * context.
 */
#include "core/imaging/videoframes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cmath>
#include <mutex>

namespace ambrel::imaging {
namespace {

// The buffer starts zeroed and is bounded by AV_ERROR_MAX_STRING_SIZE, so the returned text always
// ends inside it.
std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Sorts an FFmpeg error into the kinds the person is told apart. For example, AVERROR(ENOENT) from
// a missing file becomes FileOpen and AVERROR_INVALIDDATA becomes BadFormat. Any code not listed
// stays Other.
VideoOpenError openError(int code) {
    VideoOpenFailure failure = VideoOpenFailure::Other;
    if (code == AVERROR(ENOMEM)) {
        failure = VideoOpenFailure::Memory;
    } else if (code == AVERROR(EIO)) {
        failure = VideoOpenFailure::FileRead;
    } else if (code == AVERROR(ENOENT) || code == AVERROR(EACCES) || code == AVERROR(EPERM) ||
               code == AVERROR(EISDIR) || code == AVERROR(ENOTDIR) ||
               code == AVERROR(ENAMETOOLONG) || code == AVERROR(ELOOP)) {
        failure = VideoOpenFailure::FileOpen;
    } else if (code == AVERROR_INVALIDDATA || code == AVERROR_DEMUXER_NOT_FOUND ||
               code == AVERROR_EOF || code == AVERROR_STREAM_NOT_FOUND) {
        failure = VideoOpenFailure::BadFormat;
    }
    // Every kind but Other has a fixed message. Other's is empty, so its text falls back to
    // FFmpeg's description of the code.
    const char* text = videoOpenMessage(failure);
    return {failure,
            *text != '\0' ? std::string(text) : "The video cannot be opened: " + errorText(code)};
}

// Deleters for State's unique_ptrs. The first four call FFmpeg functions that take the pointer's
// address, so a local copy is passed.
struct FormatClose {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

}  // namespace

// Other yields an empty string, which openError takes as the sign to use FFmpeg's own text
// instead.
const char* videoOpenMessage(VideoOpenFailure failure) {
    switch (failure) {
        case VideoOpenFailure::BadFormat:
            return "The file couldn't be read";
        case VideoOpenFailure::Memory:
            return "The file could not be opened because of insufficient memory.";
        case VideoOpenFailure::FileRead:
            return "A disk error occurred while reading the file.";
        case VideoOpenFailure::FileOpen:
            return "A disk error occurred while opening the file.";
        case VideoOpenFailure::Other:
            break;
    }
    return "";
}

// Everything one open video holds. frame and packet are allocated with the State and reused for
// every decode, and the unique_ptr members free the FFmpeg objects when VideoFrames is destroyed.
struct VideoFrames::State {
    std::int64_t maxPixels = kMaxPixels;
    std::unique_ptr<AVFormatContext, FormatClose> format;
    std::unique_ptr<AVCodecContext, CodecFree> codec;
    std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    std::unique_ptr<SwsContext, ScaleFree> scale;
    // Index of the chosen stream in the container. It is -1 until the constructor finds one, and
    // feed drops packets of any other index.
    int stream = -1;
    // The output size of every picture. It comes from the header, or from the first decoded frame
    // when the header gives 0.
    int width = 0;
    int height = 0;
    std::int64_t frameCount = 0;
    // Frames handed out so far by read or skip, which is also the number of the next frame.
    std::int64_t position = 0;
    // draining means the demuxer has run out and a null packet was sent to flush the decoder.
    // ended means the decoder has no more frames, after which decode always returns false.
    bool draining = false;
    bool ended = false;

    // Decodes the next frame into frame; false at the end of the stream.
    bool decode() {
        // Each turn clears the previous frame and asks the decoder for one. When no frame comes,
        // feed sends one more packet and the loop asks again. Once draining, any answer but a
        // frame ends the stream, so a flushed decoder cannot keep the loop turning.
        while (!ended) {
            av_frame_unref(frame.get());
            const int got = avcodec_receive_frame(codec.get(), frame.get());
            if (got == 0) {
                return true;
            }
            if (got == AVERROR_EOF) {
                ended = true;
                break;
            }
            // Any other answer is a frame the decoder could not make: the stream goes on with
            // the next packet.
            if (draining) {
                ended = true;
                break;
            }
            feed();
        }
        return false;
    }

    // Reads packets until one belongs to the chosen stream and sends it. When the demuxer reports
    // an end or an error, it switches to draining by sending a null packet, and decode then
    // collects the frames still buffered in the decoder.
    void feed() {
        for (;;) {
            // The previous packet is released before each read, since av_read_frame fills a blank
            // packet.
            av_packet_unref(packet.get());
            const int read = av_read_frame(format.get(), packet.get());
            if (read < 0) {
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
                return;
            }
            if (packet->stream_index != stream) {
                continue;
            }
            // A packet the decoder refuses is passed over, as players do.
            avcodec_send_packet(codec.get(), packet.get());
            return;
        }
    }
};

VideoFrames::VideoFrames(const std::string& path, std::int64_t maxPixels)
    : m_state(std::make_unique<State>()) {
    // call_once sets FFmpeg's process-wide log level a single time, even when several VideoFrames
    // are made at once on different threads.
    static std::once_flag quiet;
    // Damaged files make FFmpeg talk on the standard error; what matters reaches the person
    // as an error of ours.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    State& s = *m_state;
    s.maxPixels = maxPixels;
    // A null from av_frame_alloc or av_packet_alloc in the member initializers is reported as a
    // memory failure.
    if (!s.frame || !s.packet) {
        throw openError(AVERROR(ENOMEM));
    }
    AVDictionary* options = nullptr;
    // Only the file protocol is allowed for this open.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* format = nullptr;
    // "file:" keeps a name such as "a:b.avi" from being taken for a protocol.
    int rc = avformat_open_input(&format, ("file:" + path).c_str(), nullptr, &options);
    // avformat_open_input consumes the options it used; whatever is left in the dictionary is
    // freed either way.
    av_dict_free(&options);
    if (rc < 0) {
        throw openError(rc);
    }
    // From here State owns the context, so any later throw closes it.
    s.format.reset(format);
    rc = avformat_find_stream_info(format, nullptr);
    if (rc < 0) {
        // Apart from running out of memory, any failure to probe the streams is reported as a bad
        // format.
        throw openError(rc == AVERROR(ENOMEM) ? rc : AVERROR_INVALIDDATA);
    }
    // Takes the first video stream that is not marked as an attached picture.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* st = format->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            s.stream = static_cast<int>(i);
            break;
        }
    }
    if (s.stream < 0) {
        throw VideoOpenError(VideoOpenFailure::Other, "The file holds no video stream");
    }
    const AVStream* st = format->streams[s.stream];
    const AVCodecParameters* par = st->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (decoder == nullptr) {
        throw VideoOpenError(
            VideoOpenFailure::Other,
            std::string("No decoder for the video's codec ") + avcodec_get_name(par->codec_id));
    }
    // Checks both sides and their product before any buffer is sized from them. The product is
    // taken in 64 bits so that two large ints cannot overflow. For example, with maxPixels 100, a
    // 20x10 header is refused because 200 > 100. A header size of 0 passes and is settled by the
    // first frame in read().
    if (par->width < 0 || par->height < 0 || par->width > maxPixels || par->height > maxPixels ||
        std::int64_t{par->width} * par->height > maxPixels) {
        throw VideoOpenError(VideoOpenFailure::BadFormat,
                             videoOpenMessage(VideoOpenFailure::BadFormat));
    }
    s.codec.reset(avcodec_alloc_context3(decoder));
    if (!s.codec) {
        throw openError(AVERROR(ENOMEM));
    }
    // The decoder is opened only if the parameters were copied over. Either failure gets the same
    // message, with FFmpeg's text.
    rc = avcodec_parameters_to_context(s.codec.get(), par);
    if (rc >= 0) {
        rc = avcodec_open2(s.codec.get(), decoder, nullptr);
    }
    if (rc < 0) {
        throw VideoOpenError(VideoOpenFailure::Other,
                             "The video's decoder cannot be opened: " + errorText(rc));
    }
    s.width = par->width;
    s.height = par->height;

    // Uses the container's own count when it has one. Otherwise it multiplies the duration in
    // seconds by the average frame rate: a duration of 90000 at time base 1/90000 and 25 fps gives
    // 1 s × 25 = 25 frames. A result outside (0, 1e12) leaves the count at 0, meaning unknown.
    if (st->nb_frames > 0) {
        s.frameCount = st->nb_frames;
    } else if (st->duration > 0 && st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0) {
        const double seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
        const double frames = seconds * av_q2d(st->avg_frame_rate);
        if (frames > 0 && frames < 1e12) {
            s.frameCount = std::llround(frames);
        }
    }
}

VideoFrames::~VideoFrames() = default;

std::int64_t VideoFrames::frameCount() const {
    return m_state->frameCount;
}

int VideoFrames::width() const {
    return m_state->width;
}

int VideoFrames::height() const {
    return m_state->height;
}

std::int64_t VideoFrames::position() const {
    return m_state->position;
}

// Decodes the frame but skips the scaling, which is the cost read() adds.
bool VideoFrames::skip() {
    if (!m_state->decode()) {
        return false;
    }
    ++m_state->position;
    return true;
}

bool VideoFrames::read(Picture& picture) {
    State& s = *m_state;
    if (!s.decode()) {
        return false;
    }
    // The position counts the frame before its size is checked, so a throw below still leaves it
    // past this frame.
    ++s.position;
    const AVFrame& f = *s.frame;
    // Each decoded frame's size is checked again against maxPixels, since it may differ from the
    // header's.
    checkPictureSize(f.width, f.height, s.maxPixels);
    if (s.width <= 0 || s.height <= 0) {
        // The header left the size open: the first frame sets it.
        s.width = f.width;
        s.height = f.height;
    }
    // sws_getCachedContext reuses the old context when the source and target settings match;
    // otherwise it frees it and makes a new one. That is why ownership is released into the call
    // and taken back. Every frame is scaled to s.width × s.height, so a frame of another size is
    // stretched to the first size.
    s.scale.reset(sws_getCachedContext(s.scale.release(), f.width, f.height,
                                       static_cast<AVPixelFormat>(f.format), s.width, s.height,
                                       AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!s.scale) {
        throw ImageError("The video's frames cannot be converted to pictures");
    }
    // The picture is replaced only when its size differs, so a caller that passes the same Picture
    // each time keeps reusing its buffer.
    if (picture.width() != s.width || picture.height() != s.height) {
        picture = Picture(s.width, s.height);
    }
    // BGR24 is packed: a single plane at the picture's stride, with the other three unused.
    std::uint8_t* planes[4] = {picture.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(picture.stride()), 0, 0, 0};
    // sws_scale returns the number of output rows written; anything short of the full target
    // height counts as a failed conversion.
    if (sws_scale(s.scale.get(), f.data, f.linesize, 0, f.height, planes, strides) != s.height) {
        throw ImageError("The video's frames cannot be converted to pictures");
    }
    return true;
}

}  // namespace ambrel::imaging
