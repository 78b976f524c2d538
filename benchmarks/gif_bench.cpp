// Video to animated GIF: the "Avi to gif" run (frames through temporary bitmaps, a palette per
// frame from libimagequant with Floyd–Steinberg dithering, giflib's LZW) beside FFmpeg's own
// two-pass palette GIF (palettegen, then paletteuse with its default dithering, the GIF
// encoder and muxer), both on the same 100-frame 320x240 MJPEG AVI, frames 1 to 99, in the
// same run. The counter "bytes" is the size of the GIF each writes.
// Run: build/benchmarks/gif_bench --benchmark_repetitions=5
//      --benchmark_report_aggregates_only=true
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/app/app.h"
#include "core/app/avitogif.h"
#include "core/platform/clipboard.h"
#include "core/platform/datafolder.h"
#include "core/platform/fake_browser.h"
#include "core/platform/registry.h"
#include "core/platform/scripted_ui.h"
#include "core/platform/shell.h"
#include "support/testvideo.h"

namespace {

using namespace ambrel;

constexpr int kFrames = 100;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Something like filmed footage: a drifting coloured background, a moving ball with shading
// and a panning stripe pattern, so every frame has thousands of colours.
void scene(int i, imaging::Picture& p) {
    const double t = i / 25.0;
    const double bx = kWidth / 2 + 100 * std::cos(t * 2);
    const double by = kHeight / 2 + 70 * std::sin(t * 3);
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = p.row(y);
        for (int x = 0; x < kWidth; ++x) {
            double r = 90 + 70 * std::sin(x * 0.02 + t);
            double g = 110 + 60 * std::cos(y * 0.03 - t * 0.7);
            double b = 140 + 50 * std::sin((x + y) * 0.015 + t * 1.3);
            if (((x + i * 3) / 16 + y / 48) % 7 == 0) {
                r *= 0.6;
                g *= 0.6;
            }
            const double d = std::hypot(x - bx, y - by);
            if (d < 40) {
                const double shade = 1.0 - d / 60;
                r = 230 * shade + 20;
                g = 60 * shade + 10;
                b = 40 * shade;
            }
            row[x * 3] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
            row[x * 3 + 1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
            row[x * 3 + 2] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
        }
    }
}

struct Fixture {
    Fixture() {
        char pattern[] = "/tmp/ambrel-gif-bench-XXXXXX";
        dir = std::string(::mkdtemp(pattern)) + "/";
        data = dir + "data/";
        platform::ensureDataLayout(data);
        video = dir + "clip.avi";
        test::writeTestVideo(video, kFrames, kWidth, kHeight, scene, "mjpeg");
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
    std::string dir;
    std::string data;
    std::string video;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void check(int rc, const char* what) {
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

// FFmpeg's two-pass palette GIF of frames 1 .. 99, as `ffmpeg -i clip.avi -vf
// "select=gte(n\,1),split[a][b];[a]palettegen[p];[b][p]paletteuse" out.gif` makes it.
void ffmpegPaletteGif(const std::string& input, const std::string& output) {
    AVFormatContext* in = nullptr;
    check(avformat_open_input(&in, input.c_str(), nullptr, nullptr), "open");
    check(avformat_find_stream_info(in, nullptr), "stream info");
    const int stream = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    check(stream, "video stream");
    AVStream* st = in->streams[stream];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(dec, st->codecpar);
    check(avcodec_open2(dec, decoder, nullptr), "decoder");

    AVFilterGraph* graph = avfilter_graph_alloc();
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    const std::string args = "video_size=" + std::to_string(dec->width) + "x" +
                             std::to_string(dec->height) +
                             ":pix_fmt=" + std::to_string(dec->pix_fmt) +
                             ":time_base=" + std::to_string(st->time_base.num) + "/" +
                             std::to_string(st->time_base.den) + ":pixel_aspect=1/1";
    check(avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.c_str(),
                                       nullptr, graph),
          "buffer");
    check(avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                       nullptr, graph),
          "buffersink");
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    check(avfilter_graph_parse_ptr(graph,
                                   "select=gte(n\\,1),split[a][b];[a]palettegen[p];"
                                   "[b][p]paletteuse",
                                   &inputs, &outputs, nullptr),
          "graph");
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    check(avfilter_graph_config(graph, nullptr), "graph config");

    AVFormatContext* out = nullptr;
    check(avformat_alloc_output_context2(&out, nullptr, "gif", output.c_str()), "gif muxer");
    const AVCodec* gifCodec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    AVCodecContext* enc = avcodec_alloc_context3(gifCodec);
    enc->width = dec->width;
    enc->height = dec->height;
    enc->pix_fmt = AV_PIX_FMT_PAL8;
    enc->time_base = av_buffersink_get_time_base(sink);
    check(avcodec_open2(enc, gifCodec, nullptr), "gif encoder");
    AVStream* os = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(os->codecpar, enc);
    os->time_base = enc->time_base;
    check(avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE), "output");
    check(avformat_write_header(out, nullptr), "header");

    AVPacket* packet = av_packet_alloc();
    AVPacket* gifPacket = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVFrame* filtered = av_frame_alloc();
    auto encode = [&](AVFrame* f) {
        check(avcodec_send_frame(enc, f), "encode");
        while (avcodec_receive_packet(enc, gifPacket) == 0) {
            av_packet_rescale_ts(gifPacket, enc->time_base, os->time_base);
            gifPacket->stream_index = 0;
            check(av_interleaved_write_frame(out, gifPacket), "write");
        }
    };
    auto pull = [&] {
        while (av_buffersink_get_frame(sink, filtered) >= 0) {
            encode(filtered);
            av_frame_unref(filtered);
        }
    };
    auto decoded = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
            check(av_buffersrc_add_frame(source, frame), "filter");
            pull();
        }
    };
    while (av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == stream) {
            check(avcodec_send_packet(dec, packet), "decode");
            decoded();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(dec, nullptr);
    decoded();
    check(av_buffersrc_add_frame(source, nullptr), "filter end");
    pull();
    encode(nullptr);
    check(av_write_trailer(out), "trailer");

    av_frame_free(&frame);
    av_frame_free(&filtered);
    av_packet_free(&packet);
    av_packet_free(&gifPacket);
    avio_closep(&out->pb);
    avcodec_free_context(&enc);
    avformat_free_context(out);
    avfilter_graph_free(&graph);
    avcodec_free_context(&dec);
    avformat_close_input(&in);
}

void BM_AviToGif(benchmark::State& state) {
    Fixture& f = fixture();
    platform::ScriptedUi ui;
    platform::MemoryClipboard clipboard;
    platform::FakeBrowser browser;
    platform::FakeShell shell;
    platform::RegistryStore registry(f.dir + "registry.reg");
    app::Tmyambrel core(f.data, app::Services{ui, clipboard, browser, registry, shell});
    imaging::AnimatedGif gif;
    const std::string output = f.dir + "ours.gif";
    for (auto _ : state) {
        app::MakeListOfBmpFromAvithengif(core, gif, f.video, f.data + "temp", output, 40, 1);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(output));
    state.counters["frames"] = kFrames - 1;
}
BENCHMARK(BM_AviToGif)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegPaletteGif(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string output = f.dir + "ffmpeg.gif";
    for (auto _ : state) {
        ffmpegPaletteGif(f.video, output);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(output));
    state.counters["frames"] = kFrames - 1;
}
BENCHMARK(BM_FfmpegPaletteGif)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
