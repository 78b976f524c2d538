#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/imaging/animatedgif.h"

namespace ambrel::app {

class Tmyambrel;

// The "Avi to gif" window's fields, kept for the run.
struct AviToGifForm {
    std::string input;
    std::string output;
    std::string milliseconds = "50";
    std::string step = "1";
    bool addToList = false;
    bool upload = false;
    bool noLocalFile = false;  // offered only while upload is on
};

inline constexpr const char* kStepBelowOne = "Step must be a whole number of 1 or more";
inline constexpr const char* kNoOutputFile = "Please enter a filename even a temporary one";
inline constexpr const char* kNoFrameToTake =
    "The video has no frame after its first one: there is nothing to make a GIF of";

// Makes an animated GIF of every step-th frame of the first video stream of video (frame 1,
// then step, 2 x step ... up to the stream's length - 1; see imaging::takesFrame), each frame
// passing through tempFolder + "/" + its number + ".bmp", which is deleted whatever happens.
// Every frame is shown milliseconds div 10 hundredths of a second and the GIF loops endlessly.
// The progress window shows the share of the video read and of the frames made, and its "C"
// stops the run; the windows stay responsive between frames. gifPath is written in one piece
// at the end, GIF data whatever its extension, and is left alone when the run fails or is
// cancelled.
// Returns false when cancelled. Throws std::invalid_argument for a step below 1,
// imaging::VideoOpenError for a video that cannot be opened, imaging::ImageError for one
// that gives no frame 1, storage::IoError for files that cannot be written or read.
bool MakeListOfBmpFromAvithengif(Tmyambrel& app, imaging::AnimatedGif& gif,
                                 const std::string& video, const std::string& tempFolder,
                                 const std::string& gifPath, std::uint16_t milliseconds, int step);

// The "Avi to gif" window (created once, not blocking the main window): its fields, the two
// file choices, "Make", "Cancel" and "help". It holds the program's one GIF under
// construction.
class AviToGif {
public:
    explicit AviToGif(Tmyambrel& app);

    AviToGifForm& form() { return m_form; }
    const AviToGifForm& form() const { return m_form; }
    // "Upload": switching it off also switches "No local file" off.
    void setUpload(bool on);
    // The "..." buttons: the chosen file goes into the field; a cancelled choice changes
    // nothing.
    void chooseInput();
    void chooseOutput();

    // "Make": the GIF of the input video in the output file, then the upload, the removal of
    // the local file or its adding to the list as checked, then the window closes. A GIF the
    // current definition cannot take is kept, with kMadeFileNotUploaded, whatever "No local
    // file" says. Refused
    // with a message: an empty output, a missing input, a step below 1, a video that cannot
    // be opened; then nothing is made, uploaded or added and the window stays. A cancelled
    // run does nothing more either. Pressed again while a run goes on, it is ignored. Throws
    // std::invalid_argument naming a field that is not a whole number, and what
    // MakeListOfBmpFromAvithengif and the upload throw. Returns true when a GIF was made.
    bool make();
    void cancel();
    void help();

    bool running() const { return m_running; }
    imaging::AnimatedGif& gif() { return m_gif; }
    // Told when core changed fields the window shows.
    std::function<void()> onFormChanged;

private:
    void changed() const {
        if (onFormChanged) {
            onFormChanged();
        }
    }
    void tell(const std::string& text) const;

    Tmyambrel& m_app;
    AviToGifForm m_form;
    imaging::AnimatedGif m_gif;
    bool m_running = false;
};

}  // namespace ambrel::app
