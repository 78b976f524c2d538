/*
 * Tests PictureSelector, the cut-out tool. It loads a picture from a file dialog, the clipboard or
 * the picture list, takes a selection drawn with the mouse, cuts it with toPicture, and saves or
 * uploads the cut with make. The fixture builds the selector on first use from the core, the tools
 * and an in-memory clipboard. Downloads are faked by copying from root/web, and file dialogs
 * answer from queues on the fake UI. Results are read through the selector's accessors, the files
 * written, the list file listing/default.fifi and the messages shown. PictureSelectorUploadTest
 * adds an FTP server and a form server shared by its whole suite.
 */
#include "core/app/pictureselector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/imaging/bmpcodec.h"
#include "core/imaging/jpegcodec.h"
#include "core/storage/listfile.h"
#include "core/storage/names.h"
#include "imaging/picturefixtures.h"
#include "support/appfixture.h"
#include "support/formserver.h"
#include "support/ftpserver.h"

namespace ambrel::app {
namespace {

using imaging::MouseButton;
using imaging::Picture;
using imaging::SelectionRect;

class PictureSelectorTest : public test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        std::filesystem::create_directories(root + "web");
        std::filesystem::create_directories(root + "out");
        // Records each address and copies the root/web fixture named by storage::exturlnamewe over
        // the requested file, so no network is used.
        tools.fetch = [this](const std::string& url, const std::string& file) {
            fetched.push_back(url);
            std::filesystem::copy_file(root + "web/" + storage::exturlnamewe(url), file,
                                       std::filesystem::copy_options::overwrite_existing);
        };
    }

    // Built lazily so a test can prepare files, tools and clipboard first. The one instance lives
    // for the whole test, which is how a cut survives a later load.
    PictureSelector& selector() {
        if (!m_selector) {
            m_selector = std::make_unique<PictureSelector>(core(), tools, clip);
        }
        return *m_selector;
    }
    void writeBmp(const std::string& path, int w, int h) {
        imaging::writeBmpFile(path, test::gradientPicture(w, h));
    }
    void writeJpeg(const std::string& path, int w, int h) {
        const auto bytes = imaging::encodeJpeg(test::gradientPicture(w, h));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }
    // A loaded 40 x 30 picture.
    void loadPicture() {
        writeBmp(root + "pic.bmp", 40, 30);
        ui.openFileAnswers.push_back(root + "pic.bmp");
        selector().loadFile();
        ASSERT_NE(selector().control(), nullptr);
    }
    // A left press, a move with the button held, and a release at the end point.
    void drawSelection(int x0, int y0, int x1, int y1) {
        selector().mouseDown(MouseButton::Left, x0, y0);
        selector().mouseMove(true, x1, y1);
        selector().mouseUp(x1, y1);
    }
    // Reads the list file from disk rather than the core's list. A missing file counts as an empty
    // list.
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        if (exists("listing/default.fifi")) {
            for (const auto& e : storage::readListFile(folder + "listing/default.fifi")) {
                out.push_back(e.path);
            }
        }
        return out;
    }
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> out;
        for (const auto& m : ui.messages) {
            out.push_back(m.text);
        }
        return out;
    }
    // A JPEG starts with the bytes FF D8, which tells a real JPEG from a BMP merely renamed.
    static bool isJpeg(const std::string& path) {
        const std::string bytes = storage::readBytes(path);
        return bytes.size() > 2 && bytes[0] == '\xFF' && bytes[1] == '\xD8';
    }

    PictureTools tools;
    platform::MemoryPictureClipboard clip;
    std::vector<std::string> fetched;

private:
    std::unique_ptr<PictureSelector> m_selector;
};

// Cases run in order on one selector. The cancelled dialog follows a successful load and must
// still leave no control and no message, and the .doc must give the format message.
TEST_F(PictureSelectorTest, LoadFileTakesEveryFormatAndStopsWithoutAPicture) {
    writeBmp(root + "PHOTO.BMP", 7, 5);
    writeJpeg(root + "holiday.jpg", 9, 6);
    std::ofstream(root + "notes.doc") << "doc";
    struct Case {
        std::optional<std::string> chosen;
        int width;  // 0: no picture
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {root + "PHOTO.BMP", 7, {}},
        {root + "holiday.jpg", 9, {}},
        {std::nullopt, 0, {}},
        {root + "notes.doc", 0, {"Conversion not available for this format"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.value_or("cancelled"));
        ui.messages.clear();
        // An older temp.bmp must not be taken for the file's picture.
        writeBmp(folder + "temp/temp.bmp", 3, 3);
        ui.openFileAnswers.push_back(c.chosen);
        selector().loadFile();
        EXPECT_EQ(ui.fileFilters.back(), "all supported formats|*.bmp;*.jpg;*.jpeg;*.png;*.gif");
        EXPECT_EQ(messageTexts(), c.messages);
        if (c.width == 0) {
            EXPECT_EQ(selector().control(), nullptr);
            continue;
        }
        ASSERT_NE(selector().control(), nullptr);
        EXPECT_EQ(selector().loaded().width(), c.width);
        EXPECT_EQ(selector().control()->selectionType(), imaging::SelectionType::stResizeable);
        EXPECT_EQ(selector().control()->cursor(), imaging::SelectionCursor::CrossHair);
        // A JPEG load must remove the decoy temp.bmp.
        if (c.chosen->ends_with(".jpg")) {
            EXPECT_FALSE(exists("temp/temp.bmp"));
        }
    }
}

// The clipboard starts empty, so the paste fails with a message and the 40-wide picture stays
// loaded.
TEST_F(PictureSelectorTest, LoadClipboardNeedsABitmapAndTrustsNoSize) {
    loadPicture();
    selector().loadClipboard();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{
                                  "There was an error while pasting the bitmap to the clipboard!"});
    EXPECT_NE(selector().control(), nullptr);  // nothing changed
    EXPECT_EQ(selector().loaded().width(), 40);

    const Picture p = test::gradientPicture(4, 3);
    // 4 x 3 pixels at 3 bytes each is exactly 36 bytes of the gradient.
    clip.held = platform::ClipboardBitmap{4, 3, {p.data(), p.data() + 36}};
    selector().loadClipboard();
    EXPECT_TRUE(selector().loaded() == p);
    EXPECT_EQ(selector().control()->width(), 4);

    // The claimed 400 x 300 needs far more than 3 bytes. The load must throw rather than trust the
    // size, and keep the previous picture.
    clip.held = platform::ClipboardBitmap{400, 300, {1, 2, 3}};
    EXPECT_THROW(selector().loadClipboard(), imaging::ImageError);
    EXPECT_TRUE(selector().loaded() == p);
}

TEST_F(PictureSelectorTest, LoadTheSelectedOneTakesOneLocalOrWebEntry) {
    writeJpeg(root + "a.jpg", 11, 7);
    writeBmp(root + "b.bmp", 5, 4);
    writeBmp(root + "web/c.bmp", 6, 2);
    writeJpeg(root + "web/d.jpg", 8, 3);
    auto& list = core().pictures();
    for (const std::string& p :
         {root + "a.jpg", root + "b.bmp", std::string("http://pics.example/c.bmp"),
          std::string("http://pics.example/d.jpg"), std::string("http://pics.example/")}) {
        // Each entry is named by storage::extfilename of its path, which may be a file or an
        // address.
        list.append({storage::extfilename(p), p});
    }
    selector().loadSelected(-1);  // nothing selected: nothing happens
    EXPECT_EQ(selector().control(), nullptr);

    struct Case {
        int row;
        int width;
        const char* message;
    };
    // Rows 0 and 1 are local, rows 2 and 3 are web files, and row 4 is an address ending in '/',
    // which names no file.
    const Case cases[] = {{0, 11, nullptr},
                          {1, 5, nullptr},
                          {2, 6, nullptr},
                          {3, 8, nullptr},
                          {4, 0, "The address names no file: http://pics.example/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ui.messages.clear();
        list.setSelection({c.row});
        selector().loadSelected(c.row);
        if (c.width == 0) {
            EXPECT_EQ(selector().control(), nullptr);
            EXPECT_EQ(messageTexts(), std::vector<std::string>{c.message});
            continue;
        }
        ASSERT_NE(selector().control(), nullptr);
        EXPECT_EQ(selector().loaded().width(), c.width);
        // The load keeps its temp.bmp, unlike the downloads it made on the way.
        EXPECT_TRUE(exists("temp/temp.bmp"));  // kept
    }
    // Downloads went to temp/ and are gone again.
    EXPECT_EQ(fetched,
              (std::vector<std::string>{"http://pics.example/c.bmp", "http://pics.example/d.jpg"}));
    EXPECT_FALSE(exists("temp/c.bmp"));
    EXPECT_FALSE(exists("temp/d.jpg"));

    // Two selected: the old control goes, and the person is told.
    ui.messages.clear();
    // Selecting two rows makes loadSelected drop the control loaded in the last case.
    list.setSelection({0, 1});
    selector().loadSelected(0);
    EXPECT_EQ(selector().control(), nullptr);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Only one selection"});
}

TEST_F(PictureSelectorTest, SelectionIsNormalisedAndMeasuredAndToPictureCutsIt) {
    loadPicture();
    EXPECT_EQ(selector().switchCaption(), "Hide main");
    // Drawn from bottom right to top left, yet stored as left, top, right, bottom. Both ends are
    // inclusive: 30 - 10 + 1 = 21 wide and 25 - 20 + 1 = 6 high.
    drawSelection(30, 25, 10, 20);
    EXPECT_EQ(selector().control()->selection(), (SelectionRect{10, 20, 30, 25}));
    EXPECT_EQ(selector().selectionWidth(), 21);
    EXPECT_EQ(selector().selectionHeight(), 6);

    selector().toPicture();
    const Picture whole = test::gradientPicture(40, 30);
    ASSERT_EQ(selector().result().width(), 21);
    ASSERT_EQ(selector().result().height(), 6);
    // From the loaded picture, not the shown one with its frame.
    for (int y = 0; y < 6; ++y) {
        // Three bytes per pixel, so row 20 + y from pixel 10 for 21 pixels must match the cut byte
        // for byte.
        EXPECT_EQ(0, std::memcmp(selector().result().row(y), whole.row(20 + y) + 10 * 3, 21 * 3));
    }
    EXPECT_TRUE(selector().resultVisible());
    EXPECT_EQ(selector().switchCaption(), "Show main");
    selector().switchMain();
    EXPECT_FALSE(selector().resultVisible());
    EXPECT_EQ(selector().switchCaption(), "Hide main");

    // Without a selection the whole picture is cut, and the frame goes round it.
    selector().mouseDown(MouseButton::Right, 5, 5);
    // A right press leaves a one-pixel selection, and toPicture then cuts the whole picture.
    EXPECT_EQ(selector().selectionWidth(), 1);
    selector().toPicture();
    EXPECT_TRUE(selector().result() == whole);
    EXPECT_EQ(selector().control()->selection(), (SelectionRect{0, 0, 39, 29}));
    EXPECT_TRUE(selector().control()->frameDrawn());

    // A new load hides the result but keeps the cut.
    loadPicture();
    EXPECT_FALSE(selector().resultVisible());
    EXPECT_TRUE(selector().hasCut());
}

// Nothing loaded yet, so neither call may produce a cut or show a result.
TEST_F(PictureSelectorTest, ToPictureAndSwitchNeedSomethingToWorkOn) {
    selector().toPicture();
    selector().switchMain();
    EXPECT_FALSE(selector().hasCut());
    EXPECT_FALSE(selector().resultVisible());
    // A load that came to nothing leaves no control to cut from.
    loadPicture();
    // A cancelled dialog after a good load leaves no control, as LoadFileTakesEveryFormat also
    // shows.
    ui.openFileAnswers.push_back(std::nullopt);
    selector().loadFile();
    selector().toPicture();
    EXPECT_FALSE(selector().hasCut());
}

TEST_F(PictureSelectorTest, OutputNameAlwaysEndsInBmp) {
    struct Case {
        std::optional<std::string> chosen;
        std::string output;
    };
    // The extension becomes .bmp unless it already is one in any case, and a name without one gets
    // .bmp. my.pic.png is cut at its first dot. Cases run in order, so the cancelled one finds the
    // previous case's value still there.
    const Case cases[] = {
        {"/out/pic.jpg", "/out/pic.bmp"}, {"/out/pic", "/out/pic.bmp"},
        {"/out/pic.BMP", "/out/pic.BMP"}, {"/out/my.pic.png", "/out/my.bmp"},
        {std::nullopt, "/out/my.bmp"},  // cancelled: the field stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.value_or("cancelled"));
        ui.saveFileAnswers.push_back(c.chosen);
        selector().chooseOutput();
        EXPECT_EQ(selector().output, c.output);
    }
}

TEST_F(PictureSelectorTest, MakeWritesTheCutAsJpegOrBmp) {
    loadPicture();
    // Before any cut: nothing to make, and the person is told so.
    selector().output = root + "out/pic.bmp";
    selector().make();
    EXPECT_EQ(ui.messages.size(), 1U);
    EXPECT_NE(ui.messages[0].text, "done");
    EXPECT_TRUE(std::filesystem::is_empty(root + "out"));

    // Inclusive ends make the cut 14 - 5 + 1 = 10 wide, the width the JPEG outputs are checked
    // for.
    drawSelection(5, 5, 14, 9);
    selector().toPicture();
    struct Case {
        const char* name;
        std::string output;
        bool toJpg;
        bool noLocal;  // checked while "Upload" is not: it does not count
        std::string made;
        std::string gone;
    };
    const Case cases[] = {
        {"to jpg", root + "out/pic.bmp", true, false, root + "out/pic.jpg", root + "out/pic.bmp"},
        {"bmp", root + "out/b.bmp", false, false, root + "out/b.bmp", ""},
        {"named .jpg already", root + "out/c.jpg", true, false, root + "out/c.jpg", ""},
        {"hidden no local file", root + "out/d.bmp", true, true, root + "out/d.jpg",
         root + "out/d.bmp"},
        // Named by the whole name, not a bare ".jpg" the next one would overwrite.
        {"typed without extension", root + "out/cut2", true, false, root + "out/cut2.jpg",
         root + "out/cut2"},
        {"another typed without extension", root + "out/cut3", true, false, root + "out/cut3.jpg",
         root + "out/cut3"},
    };
    std::vector<std::string> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        selector().output = c.output;
        // For a JPEG, make writes the bitmap first and then replaces it, so the bitmap named in
        // gone must be absent afterwards.
        selector().toJpg = c.toJpg;
        selector().noLocalFile = c.noLocal;
        selector().make();
        EXPECT_EQ(messageTexts(), std::vector<std::string>{"done"});
        ASSERT_TRUE(storage::fileExists(c.made));
        if (c.toJpg) {
            EXPECT_TRUE(isJpeg(c.made));
            EXPECT_EQ(imaging::decodeJpeg(imaging::readPictureFile(c.made)).width(), 10);
        } else {
            EXPECT_TRUE(imaging::readBmpFile(c.made) == selector().result());
        }
        if (!c.gone.empty()) {
            EXPECT_FALSE(storage::fileExists(c.gone));
        }
        made.push_back(c.made);
        // Every made file is appended to the list file in order, and the entry's name comes from
        // storage::extfilename.
        EXPECT_EQ(listed(), made);
        EXPECT_EQ(storage::readListFile(folder + "listing/default.fifi").back().name,
                  storage::extfilename(c.made));
        // A name without an extension must not produce a bare ".jpg" file in out.
        EXPECT_FALSE(storage::anythingAt(root + "out/.jpg"));
    }
}

// A fresh selector has an empty output. make asks for a name instead of writing, and the dialog's
// answer goes into output with .bmp. Nothing is written or listed in this call.
TEST_F(PictureSelectorTest, MakeWithoutANameAsksForOne) {
    loadPicture();
    selector().toPicture();
    ui.saveFileAnswers.push_back(root + "out/chosen.png");
    selector().make();
    EXPECT_EQ(messageTexts(),
              std::vector<std::string>{"Please enter a filename even a temporary one"});
    EXPECT_EQ(selector().output, root + "out/chosen.bmp");
    EXPECT_TRUE(std::filesystem::is_empty(root + "out"));
    EXPECT_TRUE(listed().empty());
}

class PictureSelectorUploadTest : public PictureSelectorTest {
protected:
    // One FTP and one form server for the whole suite, made once here and deleted in
    // TearDownTestSuite. reset in SetUp clears the FTP server between tests.
    static void SetUpTestSuite() {
        s_ftp = new test::FtpServer;
        s_form = new test::FormServer;
    }
    static void TearDownTestSuite() {
        delete s_ftp;
        delete s_form;
    }
    void SetUp() override {
        PictureSelectorTest::SetUp();
        s_ftp->reset();
    }
    // Reloads the upload definitions from folder, then selects the one with this name by its
    // index. A missing name fails the test here.
    void use(const std::string& definition) {
        core().uploadSettings().fill(folder);
        const auto& names = core().uploadSettings().names();
        const auto it = std::find(names.begin(), names.end(), definition);
        ASSERT_NE(it, names.end());
        core().uploadSettings().select(static_cast<int>(it - names.begin()));
    }

    static inline test::FtpServer* s_ftp = nullptr;
    static inline test::FormServer* s_form = nullptr;
};

TEST_F(PictureSelectorUploadTest, UploadWithNoLocalFileLeavesOnlyTheLink) {
    // Two definitions under upfiles: an FTP account storing under pics, and a form whose response
    // holds the link between src=" and the closing quote.
    test::writeFtpDefinition(folder + "upfiles/myftp.txt", "http://pics.example/u", s_ftp->port(),
                             test::FtpServer::kPassword, "pics", "");
    test::writeHtmlDefinition(folder + "upfiles/form.txt", s_form->url("/upload.php"),
                              "<@i@>pic</@i@>\r\n", "src=\"", "\"", "", ".th");
    struct Case {
        const char* definition;
        std::string link;
        std::string stored;
    };
    const Case cases[] = {
        {"myftp", "http://pics.example/u/pics/temp2.jpg", s_ftp->root() + "pics/temp2.jpg"},
        // The form's link keeps what the definition would cut out elsewhere.
        {"form", s_form->url("/stored/temp2.jpg.th"), s_form->stored("temp2.jpg")},
    };
    loadPicture();
    drawSelection(0, 0, 9, 9);
    selector().toPicture();
    std::vector<std::string> links;
    // One cut is uploaded once per definition, with a cleared output and no local file wanted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        use(c.definition);
        ui.messages.clear();
        selector().output.clear();
        selector().upload = true;
        selector().noLocalFile = true;
        selector().make();
        EXPECT_EQ(messageTexts(), std::vector<std::string>{"done"});
        // A cleared output falls back to temp/temp2.bmp, and both that bitmap and its JPEG must be
        // gone after the upload. Only the link goes into the list.
        EXPECT_EQ(selector().output, folder + "temp/temp2.bmp");
        EXPECT_FALSE(exists("temp/temp2.bmp"));
        EXPECT_FALSE(exists("temp/temp2.jpg"));
        EXPECT_TRUE(isJpeg(c.stored));
        links.push_back(c.link);
        EXPECT_EQ(listed(), links);
        EXPECT_FALSE(ui.isWindowVisible(platform::Window::Progress));
        // Each upload must hide the progress window and leave the transfers' cancel flag at 'y'.
        EXPECT_EQ(core().transfers().progress().cancelFlag, 'y');
    }
    // A typed name that is no path goes to temp/ under that name.
    ui.messages.clear();
    // A bare name goes to temp under that name. The form, the definition selected last, stores the
    // upload as shot.jpg.
    selector().output = "shot";
    selector().make();
    EXPECT_EQ(selector().output, folder + "temp/shot.bmp");
    EXPECT_TRUE(isJpeg(s_form->stored("shot.jpg")));
    EXPECT_FALSE(exists("temp/shot.jpg"));
}

TEST_F(PictureSelectorUploadTest, NothingUploadedKeepsTheFile) {
    loadPicture();
    selector().toPicture();
    selector().output = root + "out/kept.bmp";
    selector().upload = true;
    selector().noLocalFile = true;
    // No upload definition is selected, so upload never happens. The JPEG must stay at out and be
    // listed although noLocalFile is set. The first of the two messages is not checked.
    selector().make();  // no upload target chosen
    ASSERT_EQ(ui.messages.size(), 2U);
    EXPECT_EQ(ui.messages[1].text, "done");
    EXPECT_TRUE(storage::fileExists(root + "out/kept.jpg"));
    EXPECT_EQ(listed(), std::vector<std::string>{root + "out/kept.jpg"});
}

}  // namespace
}  // namespace ambrel::app
