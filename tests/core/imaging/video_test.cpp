/*
 * Tests the frame reader on small videos written into a temporary folder. The header gives frame
 * count, width and height. read decodes the next frame into a picture of three bytes a pixel in
 * blue, green, red order, skip passes a frame by, and position counts frames used either way.
 * takesFrame is tested on its own for which frame numbers are kept. Opening failures throw
 * VideoOpenError with a kind and a message, and the optional second constructor argument caps
 * width times height before any frame is decoded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/imaging/videoframes.h"
#include "core/storage/textfile.h"
#include "support/tempfolder.h"
#include "support/testvideo.h"

namespace ambrel::imaging {
namespace {

using test::frameColour;
using test::FrameColour;

// Gives each test a fresh folder m_dir; file names are appended to it directly, so it ends in a
// separator.
class VideoFramesTest : public test::TempFolderTest {};

// Lists the numbers 0..upTo, both ends included, that takesFrame keeps, so even an unbounded case
// (frames 0) gives a finite list.
std::vector<std::int64_t> takenFrames(std::int64_t frames, std::int64_t step, std::int64_t upTo) {
    std::vector<std::int64_t> taken;
    for (std::int64_t n = 0; n <= upTo; ++n) {
        if (takesFrame(n, frames, step)) {
            taken.push_back(n);
        }
    }
    return taken;
}

TEST(TakesFrameTest, FrameOneThenEveryStepthUpToTheLastButOne) {
    struct Case {
        std::int64_t frames;
        std::int64_t step;
        std::vector<std::int64_t> taken;
    };
    // Kept numbers lie in 1..frames - 1, or are unbounded when frames is 0, and are either 1 or a
    // multiple of step. So 10 frames with step 10 keep only 1, since 10 is not below 10, and a
    // single frame keeps nothing. A step of 0 or less keeps nothing, not even frame 1.
    const Case cases[] = {
        {10, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {10, 2, {1, 2, 4, 6, 8}},
        {10, 3, {1, 3, 6, 9}},
        {10, 4, {1, 4, 8}},
        {10, 9, {1, 9}},
        {10, 10, {1}},
        {10, 1000, {1}},
        {2, 1, {1}},
        {1, 1, {}},
        {0, 3, {1, 3, 6, 9, 12}},  // length unknown: bounded by the stream's end only
        {10, 0, {}},
        {10, -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, step " << c.step);
        EXPECT_EQ(takenFrames(c.frames, c.step, 12), c.taken);
    }
}

TEST_F(VideoFramesTest, ReadsEveryFrameInOrderWithTheHeadersLength) {
    struct Case {
        const char* encoder;
        const char* file;
        int tolerance;
    };
    // ffv1 keeps colours exactly; mjpeg is lossy, so each channel may be off by up to 12.
    const Case cases[] = {{"ffv1", "exact.avi", 0}, {"mjpeg", "lossy.avi", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        const std::string path = m_dir + c.file;
        test::writeColourVideo(path, 10, 40, 30, c.encoder);
        VideoFrames video(path);
        EXPECT_EQ(video.frameCount(), 10);
        EXPECT_EQ(video.width(), 40);
        EXPECT_EQ(video.height(), 30);
        Picture picture;
        for (int i = 0; i < 10; ++i) {
            // position counts both read and skipped frames, so it equals i before each step.
            ASSERT_EQ(video.position(), i);
            // Skipping some frames must not shift the ones read after them.
            if (i % 3 == 1) {
                ASSERT_TRUE(video.skip());
                continue;
            }
            ASSERT_TRUE(video.read(picture));
            ASSERT_EQ(picture.width(), 40);
            ASSERT_EQ(picture.height(), 30);
            const FrameColour want = frameColour(i);
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{39, 29}, std::pair{20, 15}}) {
                const std::uint8_t* px = picture.row(y) + x * 3;
                EXPECT_NEAR(px[0], want.b, c.tolerance) << "frame " << i;
                EXPECT_NEAR(px[1], want.g, c.tolerance) << "frame " << i;
                EXPECT_NEAR(px[2], want.r, c.tolerance) << "frame " << i;
            }
        }
        // After the tenth frame, both read and skip report the end.
        EXPECT_FALSE(video.read(picture));
        EXPECT_FALSE(video.skip());
    }
}

TEST_F(VideoFramesTest, EightBitFramesAreReadThroughTheirColourTable) {
    const std::string path = m_dir + "palette.avi";
    // Each frame's left column shows colour-table entry 2i and its right column entry 2i + 1,
    // checked in the top and bottom rows, so a wrong index or a misread table shows as a colour
    // mismatch.
    test::writePaletteVideo(path, 5, 20, 10);
    VideoFrames video(path);
    EXPECT_EQ(video.frameCount(), 5);
    Picture picture;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(video.read(picture));
        for (const auto& [x, entry] : {std::pair{0, 2 * i}, std::pair{19, 2 * i + 1}}) {
            const FrameColour want = test::paletteColour(entry);
            for (const int y : {0, 9}) {
                const std::uint8_t* px = picture.row(y) + x * 3;
                EXPECT_EQ(px[0], want.b);
                EXPECT_EQ(px[1], want.g);
                EXPECT_EQ(px[2], want.r);
            }
        }
    }
}

TEST_F(VideoFramesTest, OtherContainersThanAviAreRead) {
    const std::string path = m_dir + "clip.mkv";
    test::writeColourVideo(path, 4, 16, 16, "ffv1");
    VideoFrames video(path);
    Picture picture;
    int frames = 0;
    while (video.read(picture)) {
        // The centre pixel is matched to the nearest of the four frame colours, which must come in
        // order.
        EXPECT_EQ(test::nearestFrame(picture.row(8) + 8 * 3, 4), frames);
        ++frames;
    }
    EXPECT_EQ(frames, 4);
}

TEST_F(VideoFramesTest, FilesThatCannotBeOpenedGiveTheirKindsMessage) {
    // A folder bearing a video's name must fail like a missing file, not as a bad format.
    std::filesystem::create_directory(m_dir + "folder.avi");
    std::ofstream(m_dir + "empty.avi");
    std::ofstream(m_dir + "text.avi") << "this is not a video at all, just words in a file\n";
    // A sound-only WAV: a container FFmpeg reads, without any video stream.
    {
        std::ofstream wav(m_dir + "sound.wav", std::ios::binary);
        const std::uint32_t dataSize = 800;
        auto u32 = [&](std::uint32_t v) { wav.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { wav.write(reinterpret_cast<const char*>(&v), 2); };
        // A minimal PCM WAV header: chunk size 36 plus data, a 16-byte fmt block, format 1, one
        // channel, 8000 samples a second, 16000 bytes a second, 2-byte blocks of 16 bits, then 800
        // zero bytes of sound.
        wav << "RIFF";
        u32(36 + dataSize);
        wav << "WAVEfmt ";
        u32(16);
        u16(1);
        u16(1);
        u32(8000);
        u32(16000);
        u16(2);
        u16(16);
        wav << "data";
        u32(dataSize);
        wav << std::string(dataSize, '\0');
    }
    struct Case {
        const char* file;
        VideoOpenFailure failure;
        const char* message;
    };
    const Case cases[] = {
        {"missing.avi", VideoOpenFailure::FileOpen,
         "A disk error occurred while opening the file."},
        {"folder.avi", VideoOpenFailure::FileOpen, "A disk error occurred while opening the file."},
        {"empty.avi", VideoOpenFailure::BadFormat, "The file couldn't be read"},
        {"text.avi", VideoOpenFailure::BadFormat, "The file couldn't be read"},
        {"sound.wav", VideoOpenFailure::Other, "The file holds no video stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A constructor that succeeds fails the case; an exception other than VideoOpenError
        // leaves the loop and fails the test.
        try {
            VideoFrames video(m_dir + c.file);
            ADD_FAILURE() << "opened";
        } catch (const VideoOpenError& e) {
            EXPECT_EQ(e.failure(), c.failure);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(VideoFramesTest, ANameWithAColonIsAFileNotAProtocol) {
    std::filesystem::create_directory(m_dir + "http:");
    // The colons sit in both a folder name and a file name; the path must be opened as a plain
    // file, so frameCount comes from the written three-frame video.
    const std::string path = m_dir + "http:/clip:1.avi";
    test::writeColourVideo(path, 3);
    VideoFrames video(path);
    EXPECT_EQ(video.frameCount(), 3);
}

// Damaged copies of a small video: each either opens and gives pictures of the size it
// announced, or is refused with an error; none may crash or read outside its buffers.
TEST_F(VideoFramesTest, DamagedVideosGiveErrorsOrFramesNeverACrash) {
    const std::string path = m_dir + "good.avi";
    test::writeColourVideo(path, 6, 24, 16, "mjpeg");
    const std::string good = storage::readBytes(path);
    // A fixed seed gives the same damage on every run.
    std::mt19937 random(2024);
    const std::string damaged = m_dir + "damaged.avi";
    // Each round starts from the undamaged bytes. Every fourth round cuts the file at a random
    // length below its size, and the others overwrite 1 to 7 bytes (1 + round % 7) with random
    // values.
    for (int round = 0; round < 60; ++round) {
        std::string bytes = good;
        if (round % 4 == 0) {
            bytes.resize(random() % bytes.size());
        } else {
            for (int k = 0; k < 1 + round % 7; ++k) {
                bytes[random() % bytes.size()] = static_cast<char>(random());
            }
        }
        storage::writeFileAtomically(damaged, bytes);
        try {
            // The 1 << 20 pixel cap keeps a damaged header from asking for a huge frame.
            // ImageError from opening or reading counts as a proper refusal; anything else fails
            // the test.
            VideoFrames video(damaged, std::int64_t{1} << 20);
            Picture picture;
            // At most 100 reads, so a damaged frame count cannot loop long; every picture must
            // have the size the header announced.
            for (int i = 0; i < 100 && video.read(picture); ++i) {
                ASSERT_GT(picture.width(), 0);
                ASSERT_EQ(picture.width(), video.width());
                ASSERT_EQ(picture.height(), video.height());
            }
        } catch (const ImageError&) {
        }
    }
}

TEST_F(VideoFramesTest, AFrameSizeBeyondTheLimitIsRefusedBeforeDecoding) {
    const std::string path = m_dir + "big.avi";
    test::writeColourVideo(path, 2, 64, 64);
    // The cap counts width times height and is inclusive: a 64 by 64 frame is 4096 pixels, refused
    // at 4095 and accepted at 4096.
    EXPECT_THROW(VideoFrames(path, 64 * 64 - 1), VideoOpenError);
    EXPECT_NO_THROW(VideoFrames(path, 64 * 64));
}

}  // namespace
}  // namespace ambrel::imaging
