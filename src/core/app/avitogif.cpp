// "Avi to gif": an animated GIF of a video's frames, uploaded or added to the list.
#include "core/app/avitogif.h"

#include <unistd.h>

#include <stdexcept>

#include "core/app/app.h"
#include "core/app/madefileupload.h"
#include "core/app/pictureconversion.h"
#include "core/app/pictures.h"
#include "core/imaging/bmpcodec.h"
#include "core/imaging/videoframes.h"
#include "core/storage/textfile.h"
#include "core/web/browseurl.h"

namespace ambrel::app {
namespace {

constexpr const char* kCaption = "My Ambrel";

// A frame's temporary file, deleted however the frame's turn ends.
class FrameFile {
public:
    explicit FrameFile(std::string path) : m_path(std::move(path)) {}
    ~FrameFile() { ::unlink(m_path.c_str()); }
    FrameFile(const FrameFile&) = delete;
    FrameFile& operator=(const FrameFile&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The progress window for the length of a run, closed however it ends.
class ProgressShown {
public:
    explicit ProgressShown(Tmyambrel& app) : m_app(app) {
        transfer::ProgressState& progress = m_app.transfers().progress();
        progress.cancelFlag = 'y';
        progress.transferMax = 0;
        progress.transferValue = 0;
        progress.speedLine.clear();
        progress.setOverall(0);
        m_app.services().ui.showWindow(platform::Window::Progress);
    }
    ~ProgressShown() {
        m_app.transfers().progress().cancelFlag = 'y';
        m_app.services().ui.hideWindow(platform::Window::Progress);
    }
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

private:
    Tmyambrel& m_app;
};

class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& m_flag;
};

}  // namespace

bool MakeListOfBmpFromAvithengif(Tmyambrel& app, imaging::AnimatedGif& gif,
                                 const std::string& video, const std::string& tempFolder,
                                 const std::string& gifPath, std::uint16_t milliseconds, int step) {
    if (step < 1) {
        throw std::invalid_argument(kStepBelowOne);
    }
    platform::Ui& ui = app.services().ui;
    const BusyWhile busy(ui, true);
    imaging::VideoFrames frames(video);
    const std::int64_t length = frames.frameCount();
    transfer::ProgressState& progress = app.transfers().progress();
    const ProgressShown shown(app);
    // The first bar shows the share of the video read, the second the frames made of those
    // the run takes (unknown when the file gives no length).
    if (length > 1) {
        progress.transferMax = 1 + (length - 1) / step - (step == 1 ? 1 : 0);
    }
    gif.StartAnimatedGif();
    try {
        imaging::Picture picture;
        for (;;) {
            const std::int64_t n = frames.position();
            if (length > 0 && n > length - 1) {
                break;
            }
            if (imaging::takesFrame(n, length, step)) {
                if (!frames.read(picture)) {
                    break;
                }
                const FrameFile file(tempFolder + "/" + std::to_string(n) + ".bmp");
                imaging::writeBmpFile(file.path(), picture);
                ui.processEvents(0);
                if (progress.cancelFlag == 'n') {
                    gif.discard();
                    return false;
                }
                gif.AddGifFrame(imaging::readBmpFile(file.path()), false, milliseconds);
                progress.transferValue = gif.frameCount();
            } else {
                if (!frames.skip()) {
                    break;
                }
                ui.processEvents(0);
                if (progress.cancelFlag == 'n') {
                    gif.discard();
                    return false;
                }
            }
            if (length > 1) {
                progress.setOverall(static_cast<int>(
                    std::min<std::int64_t>(100, frames.position() * 100 / (length - 1))));
            }
        }
        if (gif.frameCount() == 0) {
            throw imaging::ImageError(kNoFrameToTake);
        }
        const std::vector<std::uint8_t> file = gif.FinishAnimatedGif();
        imaging::writePictureFile(gifPath, file);
    } catch (...) {
        gif.discard();
        throw;
    }
    return true;
}

AviToGif::AviToGif(Tmyambrel& app) : m_app(app) {}

void AviToGif::tell(const std::string& text) const {
    m_app.services().ui.message(text, kCaption, platform::MessageIcon::Information);
}

void AviToGif::setUpload(bool on) {
    const bool changes = m_form.upload != on || (!on && m_form.noLocalFile);
    m_form.upload = on;
    if (!on) {
        m_form.noLocalFile = false;
    }
    if (changes) {
        changed();
    }
}

void AviToGif::chooseInput() {
    const std::vector<std::string> files = m_app.services().ui.chooseFiles("Open");
    if (!files.empty()) {
        m_form.input = files.front();
        changed();
    }
}

void AviToGif::chooseOutput() {
    if (const auto file = m_app.services().ui.chooseSaveFile("Save As", "GIF picture|*.gif")) {
        m_form.output = *file;
        changed();
    }
}

bool AviToGif::make() {
    if (m_running) {
        return false;
    }
    const RunningFlag running(m_running);
    const Tmyambrel::RunningWork work(m_app);
    // The fields as they are now: the window stays live during the run.
    const AviToGifForm form = m_form;
    if (form.output.empty()) {
        tell(kNoOutputFile);
        return false;
    }
    if (!storage::fileExists(form.input)) {
        tell(imaging::videoOpenMessage(imaging::VideoOpenFailure::FileOpen));
        return false;
    }
    const int step = wholeNumber(form.step);
    // Taken as an unsigned 16-bit number: larger values wrap.
    const auto milliseconds = static_cast<std::uint16_t>(wholeNumber(form.milliseconds));
    if (step < 1) {
        tell(kStepBelowOne);
        return false;
    }
    try {
        if (!MakeListOfBmpFromAvithengif(m_app, m_gif, form.input, m_app.programFolder() + "temp",
                                         form.output, milliseconds, step)) {
            return false;
        }
    } catch (const imaging::VideoOpenError& e) {
        tell(e.what());
        return false;
    }
    bool uploaded = false;
    if (form.upload) {
        uploaded = uploadMadeFile(m_app, form.output);
        if (!uploaded) {
            tell(kMadeFileNotUploaded);
        }
    }
    // The only copy of the GIF goes only once it is online.
    if (uploaded && form.noLocalFile) {
        ::unlink(form.output.c_str());
    } else if (form.addToList) {
        m_app.addonelink(form.output);
    }
    m_app.services().ui.hideWindow(platform::Window::AviToGif);
    return true;
}

void AviToGif::cancel() {
    m_app.services().ui.hideWindow(platform::Window::AviToGif);
}

void AviToGif::help() {
    web::BrowseURL(m_app.services().registry, m_app.services().shell,
                   web::helpPage(web::kAviToGifHelpPage));
}

}  // namespace ambrel::app
