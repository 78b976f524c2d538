#include "core/imaging/animatedgif.h"

#include <gtest/gtest.h>

#include "core/imaging/gifcodec.h"
#include "imaging/picturefixtures.h"
#include "support/gifcontents.h"

namespace ambrel::imaging {
namespace {

Picture filled(int w, int h, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    Picture p(w, h);
    p.fill(b, g, r);
    return p;
}

// 240 distinct colours: a palette of at most 256 holds them all.
Picture fewColours(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int k = (y * w + x) % 240;
            std::uint8_t* px = p.row(y) + x * 3;
            px[0] = static_cast<std::uint8_t>(k);
            px[1] = static_cast<std::uint8_t>(255 - k);
            px[2] = static_cast<std::uint8_t>((k * 7) % 256);
        }
    }
    return p;
}

TEST(AnimatedGifTest, FramesLoopEndlesslyWithTheirDelayAndComeBackAsDrawn) {
    AnimatedGif gif;
    gif.StartAnimatedGif();
    const Picture first = fewColours(30, 20);
    const Picture second = filled(30, 20, 10, 200, 30);
    EXPECT_EQ(gif.AddGifFrame(first, false, 50), 0);
    EXPECT_EQ(gif.AddGifFrame(second, false, 50), 1);
    EXPECT_EQ(gif.AddGifFrame(first, false, 50), 2);
    const std::vector<std::uint8_t> file = gif.FinishAnimatedGif();
    EXPECT_FALSE(gif.started());

    const test::GifInfo info = test::inspectGif(file);
    EXPECT_EQ(info.width, 30);
    EXPECT_EQ(info.height, 20);
    ASSERT_EQ(info.frames.size(), 3U);
    EXPECT_EQ(info.frames[0].loopCount, 0);
    EXPECT_EQ(info.frames[1].loopCount, -1);
    for (const test::GifFrameInfo& f : info.frames) {
        EXPECT_EQ(f.delay, 5);
        EXPECT_EQ(f.transparent, NO_TRANSPARENT_COLOR);
        EXPECT_LE(f.paletteSize, 256);
    }
    // Pictures within 256 colours keep them all (libimagequant may round a level by one).
    const GifFrames frames(std::vector<std::uint8_t>(file.begin(), file.end()));
    EXPECT_LE(test::largestDifference(frames.frame(0), first), 1);
    EXPECT_LE(test::largestDifference(frames.frame(1), second), 1);
    EXPECT_LE(test::largestDifference(frames.frame(2), first), 1);
}

TEST(AnimatedGifTest, DelayIsMillisecondsDivTen) {
    const std::pair<std::uint16_t, int> cases[] = {{50, 5}, {55, 5}, {9, 0}, {0, 0}, {65535, 6553}};
    for (const auto& [ms, hundredths] : cases) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(gifDelay(ms), hundredths);
        AnimatedGif gif;
        gif.StartAnimatedGif();
        gif.AddGifFrame(filled(4, 4, 1, 2, 3), false, ms);
        EXPECT_EQ(test::inspectGif(gif.FinishAnimatedGif()).frames.at(0).delay, hundredths);
    }
}

TEST(AnimatedGifTest, ManyColoursBecomeAPaletteOfAtMost256CloseToThePicture) {
    const Picture picture = test::gradientPicture(256, 64);
    AnimatedGif gif;
    gif.StartAnimatedGif();
    gif.AddGifFrame(picture, false, 100);
    const std::vector<std::uint8_t> file = gif.FinishAnimatedGif();
    EXPECT_LE(test::inspectGif(file).frames.at(0).paletteSize, 256);
    const Picture back = GifFrames(std::vector<std::uint8_t>(file.begin(), file.end())).frame(0);
    // Dithered: single pixels stray from the picture, the average of each 4 x 4 block stays
    // close to it; only at the palette's outer colours can it not be matched.
    int worst = 0;
    long sum = 0;
    long blocks = 0;
    for (int by = 0; by < picture.height(); by += 4) {
        for (int bx = 0; bx < picture.width(); bx += 4) {
            for (int c = 0; c < 3; ++c) {
                int want = 0;
                int got = 0;
                for (int y = by; y < by + 4; ++y) {
                    for (int x = bx; x < bx + 4; ++x) {
                        want += picture.row(y)[x * 3 + c];
                        got += back.row(y)[x * 3 + c];
                    }
                }
                worst = std::max(worst, std::abs(want - got) / 16);
                sum += std::abs(want - got);
                blocks += 16;
            }
        }
    }
    EXPECT_LT(static_cast<double>(sum) / static_cast<double>(blocks), 1.5);
    EXPECT_LE(worst, 16);
}

TEST(AnimatedGifTest, TransparentMarksTheBottomLeftPixelsColour) {
    Picture picture = filled(8, 6, 0, 0, 255);
    std::uint8_t* corner = picture.row(5);
    corner[0] = 255;
    corner[1] = 0;
    corner[2] = 0;
    AnimatedGif gif;
    gif.StartAnimatedGif();
    gif.AddGifFrame(picture, true, 10);
    const std::vector<std::uint8_t> file = gif.FinishAnimatedGif();
    const int index = test::inspectGif(file).frames.at(0).transparent;
    ASSERT_NE(index, NO_TRANSPARENT_COLOR);
    // Read with giflib: the bottom-left pixel has that index, the red ones do not.
    int error = 0;
    struct Source {
        const std::vector<std::uint8_t>* b;
        std::size_t at = 0;
    } source{&file};
    GifFileType* g = DGifOpen(
        &source,
        [](GifFileType* f, GifByteType* out, int n) -> int {
            auto* s = static_cast<Source*>(f->UserData);
            const std::size_t k = std::min(static_cast<std::size_t>(n), s->b->size() - s->at);
            std::memcpy(out, s->b->data() + s->at, k);
            s->at += k;
            return static_cast<int>(k);
        },
        &error);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(DGifSlurp(g), GIF_OK);
    const GifByteType* raster = g->SavedImages[0].RasterBits;
    EXPECT_EQ(raster[5 * 8], index);
    EXPECT_NE(raster[0], index);
    DGifCloseFile(g, &error);
}

TEST(AnimatedGifTest, MisuseIsAnErrorNotAFile) {
    AnimatedGif gif;
    EXPECT_THROW(gif.AddGifFrame(filled(4, 4, 0, 0, 0), false, 50), ImageError);
    EXPECT_THROW(gif.FinishAnimatedGif(), ImageError);
    gif.StartAnimatedGif();
    EXPECT_THROW(gif.FinishAnimatedGif(), ImageError);  // no frame

    gif.StartAnimatedGif();
    gif.AddGifFrame(filled(4, 4, 0, 0, 0), false, 50);
    EXPECT_THROW(gif.AddGifFrame(filled(5, 4, 0, 0, 0), false, 50), ImageError);
    EXPECT_FALSE(gif.started());

    // Starting again discards the unfinished one.
    gif.StartAnimatedGif();
    gif.AddGifFrame(filled(4, 4, 0, 0, 0), false, 50);
    gif.StartAnimatedGif();
    gif.AddGifFrame(filled(6, 3, 0, 0, 0), false, 50);
    const test::GifInfo info = test::inspectGif(gif.FinishAnimatedGif());
    EXPECT_EQ(info.width, 6);
    EXPECT_EQ(info.frames.size(), 1U);
}

}  // namespace
}  // namespace ambrel::imaging
