#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/imaging/picture.h"

namespace ambrel::test {

// The colour of frame i of the test videos: far apart from one frame to the next, so a frame
// read back names its number even after a lossy codec.
struct FrameColour {
    std::uint8_t b, g, r;
};
inline FrameColour frameColour(int i) {
    return {static_cast<std::uint8_t>(40 + (i % 5) * 50), static_cast<std::uint8_t>(i * 25),
            static_cast<std::uint8_t>(250 - i * 23)};
}

// The frame whose colour is nearest to the pixel, among frames 0 .. count - 1.
inline int nearestFrame(const std::uint8_t* bgr, int count) {
    int best = -1;
    int bestDistance = 1 << 30;
    for (int i = 0; i < count; ++i) {
        const FrameColour c = frameColour(i);
        const int d = std::abs(bgr[0] - c.b) + std::abs(bgr[1] - c.g) + std::abs(bgr[2] - c.r);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Writes a video with the FFmpeg libraries: `frames` frames at 25 per second, each drawn by
// draw(i, picture), in the container the path's extension names (".avi" …) and the encoder
// named (FFV1 keeps colours exact, MJPEG is the common lossy kind). Throws on any failure.
inline void writeTestVideo(const std::string& path, int frames, int width, int height,
                           const std::function<void(int, imaging::Picture&)>& draw,
                           const char* encoder = "ffv1") {
    auto check = [](int rc, const char* what) {
        if (rc < 0) {
            throw std::runtime_error(std::string("test video: ") + what);
        }
    };
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()), "container");
    const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> formatOwner(
        format, [](AVFormatContext* f) {
            if (f->pb != nullptr) {
                avio_closep(&f->pb);
            }
            avformat_free_context(f);
        });
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (codec == nullptr) {
        throw std::runtime_error(std::string("test video: no encoder ") + encoder);
    }
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    const std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codecOwner(
        c, [](AVCodecContext* x) { avcodec_free_context(&x); });
    c->width = width;
    c->height = height;
    c->time_base = {1, 25};
    c->framerate = {25, 1};
    c->pix_fmt = codec->pix_fmts[0];
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == AV_PIX_FMT_0RGB32) {
            c->pix_fmt = *f;
        }
    }
    c->global_quality = FF_QP2LAMBDA * 2;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    check(avcodec_open2(c, codec, nullptr), "encoder");
    check(avcodec_parameters_from_context(stream->codecpar, c), "parameters");
    stream->time_base = c->time_base;
    check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "file");
    check(avformat_write_header(format, nullptr), "header");

    SwsContext* scale = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, c->pix_fmt,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr);
    const std::unique_ptr<SwsContext, void (*)(SwsContext*)> scaleOwner(scale, sws_freeContext);
    AVFrame* frame = av_frame_alloc();
    const std::unique_ptr<AVFrame, void (*)(AVFrame*)> frameOwner(
        frame, [](AVFrame* f) { av_frame_free(&f); });
    frame->format = c->pix_fmt;
    frame->width = width;
    frame->height = height;
    check(av_frame_get_buffer(frame, 0), "frame");
    AVPacket* packet = av_packet_alloc();
    const std::unique_ptr<AVPacket, void (*)(AVPacket*)> packetOwner(
        packet, [](AVPacket* p) { av_packet_free(&p); });

    auto drain = [&] {
        for (;;) {
            const int rc = avcodec_receive_packet(c, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return;
            }
            check(rc, "encode");
            av_packet_rescale_ts(packet, c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format, packet), "write");
        }
    };
    imaging::Picture picture(width, height);
    for (int i = 0; i < frames; ++i) {
        draw(i, picture);
        check(av_frame_make_writable(frame), "frame");
        const std::uint8_t* source[4] = {picture.data(), nullptr, nullptr, nullptr};
        const int sourceStride[4] = {static_cast<int>(picture.stride()), 0, 0, 0};
        sws_scale(scale, source, sourceStride, 0, height, frame->data, frame->linesize);
        frame->pts = i;
        check(avcodec_send_frame(c, frame), "encode");
        drain();
    }
    check(avcodec_send_frame(c, nullptr), "flush");
    drain();
    check(av_write_trailer(format), "trailer");
}

// The colour table of the 8-bit test video: entry k.
inline FrameColour paletteColour(int k) {
    return {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
            static_cast<std::uint8_t>((k * 37) % 256)};
}

// An uncompressed 8-bit AVI: each frame's bitmap a 256-entry colour table before its pixel
// rows. Frame i shows entry 2i on its left half and 2i + 1 on its right half.
inline void writePaletteVideo(const std::string& path, int frames, int width, int height) {
    auto check = [](int rc, const char* what) {
        if (rc < 0) {
            throw std::runtime_error(std::string("test video: ") + what);
        }
    };
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str()), "container");
    const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> formatOwner(
        format, [](AVFormatContext* f) {
            if (f->pb != nullptr) {
                avio_closep(&f->pb);
            }
            avformat_free_context(f);
        });
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    const std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codecOwner(
        c, [](AVCodecContext* x) { avcodec_free_context(&x); });
    c->width = width;
    c->height = height;
    c->time_base = {1, 25};
    c->pix_fmt = AV_PIX_FMT_PAL8;
    check(avcodec_open2(c, codec, nullptr), "encoder");
    check(avcodec_parameters_from_context(stream->codecpar, c), "parameters");
    stream->time_base = c->time_base;
    check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "file");
    check(avformat_write_header(format, nullptr), "header");
    AVFrame* frame = av_frame_alloc();
    const std::unique_ptr<AVFrame, void (*)(AVFrame*)> frameOwner(
        frame, [](AVFrame* f) { av_frame_free(&f); });
    frame->format = AV_PIX_FMT_PAL8;
    frame->width = width;
    frame->height = height;
    check(av_frame_get_buffer(frame, 0), "frame");
    auto* palette = reinterpret_cast<std::uint32_t*>(frame->data[1]);
    for (int k = 0; k < 256; ++k) {
        const FrameColour p = paletteColour(k);
        palette[k] = 0xFF000000U | (std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b;
    }
    AVPacket* packet = av_packet_alloc();
    const std::unique_ptr<AVPacket, void (*)(AVPacket*)> packetOwner(
        packet, [](AVPacket* p) { av_packet_free(&p); });
    for (int i = 0; i < frames; ++i) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row =
                frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
            for (int x = 0; x < width; ++x) {
                row[x] = static_cast<std::uint8_t>(2 * i + (x < width / 2 ? 0 : 1));
            }
        }
        frame->pts = i;
        check(avcodec_send_frame(c, frame), "encode");
        while (avcodec_receive_packet(c, packet) == 0) {
            av_packet_rescale_ts(packet, c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format, packet), "write");
        }
    }
    check(av_write_trailer(format), "trailer");
}

// A video whose frame i is filled with frameColour(i).
inline void writeColourVideo(const std::string& path, int frames, int width = 32, int height = 24,
                             const char* encoder = "ffv1") {
    writeTestVideo(
        path, frames, width, height,
        [](int i, imaging::Picture& p) {
            const FrameColour c = frameColour(i);
            p.fill(c.b, c.g, c.r);
        },
        encoder);
}

}  // namespace ambrel::test
