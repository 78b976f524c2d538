/*
 * Tests AviToGif, which reads the frames of an AVI video, writes each frame it takes as a numbered
 * bitmap in the temp folder and joins them into an animated GIF, then optionally lists and uploads
 * the result. Fixture setup writes a ten-frame video whose frames differ by colour and fills the
 * form with its path and an output GIF. Helpers read back which video frame each GIF frame shows,
 * the temp folder, the messages and the paths in the default list. Each test calls make() and
 * checks the output file, temp folder, window visibility and busy depth. The upload suite starts
 * one FTP and one form server for all its tests and selects an upload definition by name.
 */
#include "core/app/avitogif.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/app/madefileupload.h"
#include "core/imaging/gifcodec.h"
#include "core/storage/listfile.h"
#include "core/storage/textfile.h"
#include "core/web/browseurl.h"
#include "support/appfixture.h"
#include "support/formserver.h"
#include "support/ftpserver.h"
#include "support/gifcontents.h"
#include "support/testvideo.h"

namespace ambrel::app {
namespace {

using platform::Window;

class AviToGifTest : public test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        video = root + "clip.avi";
        // Ten frames, each in a colour that nearestFrame can map back to its index.
        test::writeColourVideo(video, 10);
        tool = std::make_unique<AviToGif>(core());
        tool->form().input = video;
        tool->form().output = root + "out.gif";
        ui.showWindow(Window::AviToGif);
    }

    std::vector<std::string> listed() {
        // Paths of the default list, or none when no list file exists yet.
        std::vector<std::string> out;
        if (exists("listing/default.fifi")) {
            for (const auto& e : storage::readListFile(folder + "listing/default.fifi")) {
                out.push_back(e.path);
            }
        }
        return out;
    }
    // The frame of the video each frame of the GIF shows, told by its colour.
    std::vector<int> framesShown(const std::string& gif) {
        const imaging::GifFrames frames = imaging::readGifFile(gif);
        std::vector<int> shown;
        for (int i = 0; i < frames.frameCount(); ++i) {
            const imaging::Picture p = frames.frame(i);
            // Samples the middle pixel: the row at half the height, offset by half the width times
            // 3 bytes per pixel.
            shown.push_back(test::nearestFrame(p.row(p.height() / 2) + p.width() / 2 * 3, 10));
        }
        return shown;
    }
    // File names currently in the data folder's temp directory.
    std::vector<std::string> tempFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder + "temp")) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& m : ui.messages) {
            texts.push_back(m.text);
        }
        return texts;
    }

    std::string video;
    std::unique_ptr<AviToGif> tool;
};

TEST_F(AviToGifTest, TakesFrameOneThenEveryStepthAndLoopsWithTheDelay) {
    struct Case {
        const char* step;
        const char* milliseconds;
        std::vector<int> frames;
        int delay;
    };
    const Case cases[] = {
        {"1", "50", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 5},
        {"2", "55", {1, 2, 4, 6, 8}, 5},
        {"3", "9", {1, 3, 6, 9}, 0},
        {" 4 ", "65596", {1, 4, 8}, 6},  // 65596 wraps to 60
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step);
        tool->form().step = c.step;
        tool->form().milliseconds = c.milliseconds;
        // A successful make hides the window, so each case shows it again first.
        ui.showWindow(Window::AviToGif);
        ASSERT_TRUE(tool->make());
        EXPECT_EQ(framesShown(root + "out.gif"), c.frames);
        const test::GifInfo info = test::inspectGifFile(root + "out.gif");
        ASSERT_EQ(info.frames.size(), c.frames.size());
        // A loop count of 0 in the first frame makes the GIF loop forever.
        EXPECT_EQ(info.frames[0].loopCount, 0);
        for (const auto& f : info.frames) {
            EXPECT_EQ(f.delay, c.delay);
        }
        EXPECT_TRUE(tempFiles().empty());
        EXPECT_FALSE(ui.isWindowVisible(Window::AviToGif));
        EXPECT_FALSE(ui.isWindowVisible(Window::Progress));
        EXPECT_EQ(ui.busyDepth, 0);
    }
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(listed().empty());
}

TEST_F(AviToGifTest, EachFramePassesThroughItsNumberedBitmapInTheTempFolder) {
    std::vector<std::vector<std::string>> seen;
    std::vector<std::pair<int, std::int64_t>> bars;
    ui.onProcessEvents = [&] {
        seen.push_back(tempFiles());
        const transfer::ProgressState& p = core().transfers().progress();
        // Step 3 takes four frames (1, 3, 6 and 9), which is the transfer maximum.
        EXPECT_EQ(p.transferMax, 4);
        bars.emplace_back(p.overall, p.transferValue);
    };
    tool->form().step = "3";
    ASSERT_TRUE(tool->make());
    // The bars move with the video read and the frames made.
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.front(), (std::pair<int, std::int64_t>{0, 0}));
    // The overall bar ends at 100 and the frame bar ends at 3, and the pairs never go back.
    EXPECT_EQ(bars.back(), (std::pair<int, std::int64_t>{100, 3}));
    EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
    // Frames 1, 3, 6, 9 each lie in temp while the windows are served; skipped ones never do.
    std::vector<std::string> named;
    for (const auto& files : seen) {
        // At most one bitmap lies in temp at any moment; repeated sightings of the same file are
        // merged below.
        ASSERT_LE(files.size(), 1U);
        if (!files.empty() && (named.empty() || named.back() != files[0])) {
            named.push_back(files[0]);
        }
    }
    EXPECT_EQ(named, (std::vector<std::string>{"1.bmp", "3.bmp", "6.bmp", "9.bmp"}));
    // Events are processed at least once per video frame read.
    EXPECT_GE(ui.processEventsCalls, 9);
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(AviToGifTest, RefusedInputsSayWhyAndMakeNothing) {
    std::ofstream(root + "notes.avi") << "not a video, only some words";
    struct Case {
        const char* name;
        std::string input;
        std::string output;
        const char* step;
        const char* message;
    };
    const Case cases[] = {
        {"missing input", root + "nothing.avi", root + "out.gif", "1",
         "A disk error occurred while opening the file."},
        {"unreadable input", root + "notes.avi", root + "out.gif", "1",
         "The file couldn't be read"},
        {"empty output", video, "", "1", "Please enter a filename even a temporary one"},
        {"step 0", video, root + "out.gif", "0", "Step must be a whole number of 1 or more"},
        {"negative step", video, root + "out.gif", "-3",
         "Step must be a whole number of 1 or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        // The step is the only field varied here, with the other fields fixed for each case.
        tool->form() = {c.input, c.output, "50", c.step, true, false, false};
        // A refused input reports one message, makes no file, lists nothing, leaves temp empty and
        // keeps the window open.
        EXPECT_FALSE(tool->make());
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_FALSE(std::filesystem::exists(root + "out.gif"));
        EXPECT_TRUE(listed().empty());
        EXPECT_TRUE(tempFiles().empty());
        EXPECT_TRUE(ui.isWindowVisible(Window::AviToGif));
        EXPECT_EQ(ui.busyDepth, 0);
    }
}

TEST_F(AviToGifTest, FieldsThatAreNotWholeNumbersEndTheCommandWithAnError) {
    // A step or delay that is not a whole number, including an empty step, throws invalid_argument
    // instead of giving a message.
    const std::pair<const char*, const char*> cases[] = {{"x", "50"}, {"1", "fifty"}, {"", "50"}};
    for (const auto& [step, ms] : cases) {
        SCOPED_TRACE(testing::Message() << step << " / " << ms);
        tool->form().step = step;
        tool->form().milliseconds = ms;
        EXPECT_THROW(tool->make(), std::invalid_argument);
        EXPECT_FALSE(std::filesystem::exists(root + "out.gif"));
        // The tool is not left running after the throw.
        EXPECT_FALSE(tool->running());
    }
}

TEST_F(AviToGifTest, AVideoWithoutASecondFrameIsAnErrorAndLeavesNoFile) {
    // With one frame there is no frame 1 to take, so ImageError carries kNoFrameToTake.
    test::writeColourVideo(root + "one.avi", 1);
    tool->form().input = root + "one.avi";
    tool->form().addToList = true;
    try {
        tool->make();
        ADD_FAILURE() << "made a GIF";
    } catch (const imaging::ImageError& e) {
        EXPECT_STREQ(e.what(), kNoFrameToTake);
    }
    EXPECT_FALSE(std::filesystem::exists(root + "out.gif"));
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(ui.isWindowVisible(Window::Progress));
    EXPECT_EQ(ui.busyDepth, 0);
}

TEST_F(AviToGifTest, AnOutputThatCannotBeWrittenLeavesNoFrameFilesBehind) {
    tool->form().output = root + "no/such/folder/out.gif";
    tool->form().addToList = true;
    // The write fails with IoError, yet the frame bitmaps are removed and nothing is listed.
    EXPECT_THROW(tool->make(), storage::IoError);
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(ui.isWindowVisible(Window::AviToGif));
}

TEST_F(AviToGifTest, CancelInTheProgressWindowStopsWithoutAFile) {
    // An existing output must survive a cancelled run untouched.
    std::ofstream(root + "out.gif") << "earlier";
    tool->form().addToList = true;
    int calls = 0;
    ui.onProcessEvents = [&] {
        EXPECT_TRUE(ui.isWindowVisible(Window::Progress));
        // "Make" again during the run is ignored.
        EXPECT_FALSE(tool->make());
        if (++calls == 3) {
            // Cancelling on the third event round stops the run, which returns false and sets the
            // cancel flag to 'y'.
            core().transfers().cancel();
        }
    };
    EXPECT_FALSE(tool->make());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(storage::readBytes(root + "out.gif"), "earlier");
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(ui.isWindowVisible(Window::Progress));
    EXPECT_EQ(core().transfers().progress().cancelFlag, 'y');
    EXPECT_FALSE(tool->gif().started());
    EXPECT_FALSE(tool->running());
    // The next run is whole again.
    ui.onProcessEvents = nullptr;
    // After a cancel, the next run makes all nine frames and lists the file.
    EXPECT_TRUE(tool->make());
    EXPECT_EQ(framesShown(root + "out.gif").size(), 9U);
    EXPECT_EQ(listed(), std::vector<std::string>{root + "out.gif"});
}

TEST_F(AviToGifTest, AddToListAddsTheMadeFileAndTheFieldsStay) {
    tool->form().addToList = true;
    // The output gets GIF data and is listed under this name even with a .jpg extension.
    tool->form().output = root + "anim.jpg";  // GIF data whatever the extension
    ASSERT_TRUE(tool->make());
    EXPECT_EQ(listed(), std::vector<std::string>{root + "anim.jpg"});
    EXPECT_EQ(framesShown(root + "anim.jpg").size(), 9U);
    EXPECT_EQ(tool->form().input, video);
    EXPECT_EQ(tool->form().output, root + "anim.jpg");
}

TEST_F(AviToGifTest, AGifNoTargetCanTakeIsKeptAndThePersonToldWhy) {
    // No upload target is chosen: neither an FTP account nor a form.
    struct Case {
        const char* name;
        bool addToList;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"not added", false, {}},
        {"added", true, {root + "out.gif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        std::filesystem::remove(folder + "listing/default.fifi");
        // Upload is on but no definition is selected, so the made GIF is kept despite noLocalFile
        // and the one message is kMadeFileNotUploaded.
        tool->setUpload(true);
        tool->form().noLocalFile = true;
        tool->form().addToList = c.addToList;
        ASSERT_TRUE(tool->make());
        EXPECT_EQ(messages(), std::vector<std::string>{kMadeFileNotUploaded});
        EXPECT_EQ(framesShown(root + "out.gif").size(), 9U);
        EXPECT_EQ(listed(), c.listed);
        EXPECT_FALSE(ui.isWindowVisible(Window::Progress));
    }
}

TEST_F(AviToGifTest, UploadOffAlsoSwitchesNoLocalFileOff) {
    int told = 0;
    // onFormChanged fires once for each setUpload call.
    tool->onFormChanged = [&] { ++told; };
    tool->setUpload(true);
    tool->form().noLocalFile = true;
    tool->setUpload(false);
    EXPECT_FALSE(tool->form().noLocalFile);
    EXPECT_FALSE(tool->form().upload);
    EXPECT_EQ(told, 2);
}

TEST_F(AviToGifTest, TheFileChoicesFillTheFieldsAndACancelledOneChangesNothing) {
    // An empty open answer and a nullopt save answer each stand for a cancelled dialog.
    ui.fileAnswers = {{root + "a.avi"}, {}};
    ui.saveFileAnswers = {root + "b.gif", std::nullopt};
    tool->chooseInput();
    tool->chooseOutput();
    EXPECT_EQ(tool->form().input, root + "a.avi");
    EXPECT_EQ(tool->form().output, root + "b.gif");
    tool->chooseInput();
    tool->chooseOutput();
    EXPECT_EQ(tool->form().input, root + "a.avi");
    EXPECT_EQ(tool->form().output, root + "b.gif");
}

TEST_F(AviToGifTest, HelpOpensTheHelpPageOfThisWindow) {
    tool->help();
    // Help starts the help page of this window through the shell.
    EXPECT_EQ(shell.startedArguments(),
              (std::vector<std::string>{web::helpPage(web::kAviToGifHelpPage)}));
}

// The made GIF goes to the current server definition; the servers start once for these.
class AviToGifUploadTest : public AviToGifTest {
protected:
    static void SetUpTestSuite() {
        // Created once for the suite and deleted in TearDownTestSuite.
        s_ftp = new test::FtpServer;
        s_form = new test::FormServer;
    }
    static void TearDownTestSuite() {
        delete s_ftp;
        delete s_form;
    }
    void SetUp() override {
        AviToGifTest::SetUp();
        // FTP state is reset for each test, but files stored by one case stay for the next case
        // within a test.
        s_ftp->reset();
    }
    void use(const std::string& definition) {
        // Re-reads the definitions from the folder so ones written by the test are found; a
        // missing name fails the assertion and leaves this helper without selecting anything.
        core().uploadSettings().fill(folder);
        const auto& names = core().uploadSettings().names();
        const auto it = std::find(names.begin(), names.end(), definition);
        ASSERT_NE(it, names.end());
        core().uploadSettings().select(static_cast<int>(it - names.begin()));
    }

    static inline test::FtpServer* s_ftp = nullptr;
    static inline test::FormServer* s_form = nullptr;
};

TEST_F(AviToGifUploadTest, FtpUploadAddsTheLinkAndNoLocalFileRemovesTheGif) {
    test::writeFtpDefinition(folder + "upfiles/myftp.txt", "http://pics.example/u", s_ftp->port(),
                             test::FtpServer::kPassword, "gifs", "");
    use("myftp");
    struct Case {
        bool noLocalFile;
        bool addToList;
        std::vector<std::string> listed;
        bool localStays;
    };
    const Case cases[] = {
        {false, true, {"http://pics.example/u/gifs/out.gif", root + "out.gif"}, true},
        {true, true, {"http://pics.example/u/gifs/out_1.gif"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noLocalFile ? "no local file" : "local file kept");
        std::filesystem::remove(folder + "listing/default.fifi");
        tool->setUpload(true);
        tool->form().noLocalFile = c.noLocalFile;
        tool->form().addToList = c.addToList;
        ASSERT_TRUE(tool->make());
        EXPECT_EQ(listed(), c.listed);
        EXPECT_EQ(std::filesystem::exists(root + "out.gif"), c.localStays);
        const std::string& link = c.listed[0];
        // The stored file is found in the server's gifs folder by the link's last path segment.
        const std::string stored = s_ftp->root() + "gifs/" + link.substr(link.rfind('/') + 1);
        EXPECT_EQ(test::inspectGifFile(stored).frames.size(), 9U);
        // The FTP session is closed after each upload.
        EXPECT_FALSE(core().transfers().ftp().connected());
        EXPECT_FALSE(ui.isWindowVisible(Window::Progress));
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(AviToGifUploadTest, FormUploadAddsTheLinkAsTheResultPageGivesIt) {
    // The link is taken from the result page between src=" and the next quote.
    test::writeHtmlDefinition(folder + "upfiles/form.txt", s_form->url("/upload.php"),
                              "<@i@>pic</@i@>\r\n", "src=\"", "\"", "", ".th");
    use("form");
    tool->setUpload(true);
    ASSERT_TRUE(tool->make());
    // Unlike the Upload command, the definition's cut text stays in the link.
    EXPECT_EQ(listed(), std::vector<std::string>{s_form->url("/stored/out.gif.th")});
    // The form server records the file name and content type that were sent.
    EXPECT_EQ(storage::readBytes(s_form->stored("last.txt")), "name=out.gif\ntype=image/gif\n");
    EXPECT_TRUE(std::filesystem::exists(root + "out.gif"));
}

TEST_F(AviToGifUploadTest, AFailedUploadKeepsTheGifAndClosesTheSession) {
    // The wrong password makes the server refuse the login.
    test::writeFtpDefinition(folder + "upfiles/myftp.txt", "http://pics.example/u", s_ftp->port(),
                             "wrong", "gifs", "");
    use("myftp");
    tool->setUpload(true);
    tool->form().noLocalFile = true;
    // The failure ends the command with one message carrying the server's 530 reply; the GIF stays
    // despite noLocalFile, nothing is listed and the tool window stays open.
    EXPECT_FALSE(core().runCommand([&] { tool->make(); }));
    ASSERT_EQ(ui.messages.size(), 1U);
    EXPECT_TRUE(ui.messages[0].text.starts_with("530 ")) << ui.messages[0].text;
    EXPECT_TRUE(std::filesystem::exists(root + "out.gif"));
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(ui.isWindowVisible(Window::Progress));
    EXPECT_TRUE(ui.isWindowVisible(Window::AviToGif));
}

}  // namespace
}  // namespace ambrel::app
