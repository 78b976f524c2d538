#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/app/app.h"
#include "core/app/pictures.h"
#include "core/imaging/picture.h"
#include "core/imaging/tsimage.h"
#include "core/platform/pictureclipboard.h"

namespace ambrel::app {

// The "Picture selector" window: a picture loaded from the clipboard, a file or the selected
// entry, a selection drawn over it, the part cut into a result image, and that part written
// as BMP or JPEG, uploaded and added to the list. The window binds its widgets to this state
// and forwards the selection control's mouse; each command tells onChange when it is done.
class PictureSelector {
public:
    static constexpr const char* kOpenFilter =
        "all supported formats|*.bmp;*.jpg;*.jpeg;*.png;*.gif";

    PictureSelector(Tmyambrel& app, PictureTools& tools, platform::PictureClipboard& clipboard);

    // The buttons.
    void loadClipboard();
    void loadFile();
    // "Load the selected one" on the entry at focusedRow (the list's keyboard focus, -1 for
    // none, when the one selected entry is taken).
    void loadSelected(int focusedRow);
    void toPicture();
    void switchMain();
    void chooseOutput();
    void make();
    void help();

    // The selection control's mouse, which also refreshes the size numbers on press and move.
    void mouseDown(imaging::MouseButton button, int x, int y);
    void mouseMove(bool leftHeld, int x, int y);
    std::optional<std::pair<int, int>> mouseUp(int x, int y);

    // The selection control; null before the first load and after a load discarded it.
    const imaging::TSImage* control() const { return m_control.get(); }
    imaging::TSImage* control() { return m_control.get(); }
    const imaging::Picture& loaded() const { return m_loaded; }
    const imaging::Picture& result() const { return m_result; }
    bool hasCut() const { return m_hasCut; }
    // Counts the cuts made, so a view knows when the result image changed.
    int cutCount() const { return m_cuts; }
    // Which of the two is shown: the result image or the selection control.
    bool resultVisible() const { return m_resultVisible; }
    std::string switchCaption() const { return m_resultVisible ? "Show main" : "Hide main"; }
    // "X:" and "Y:".
    int selectionWidth() const { return m_width; }
    int selectionHeight() const { return m_height; }

    // The fields, kept between uses.
    std::string output;
    bool toJpg = true;
    bool upload = false;
    bool noLocalFile = false;  // counts only while "Upload" is checked, as it is only seen then

    std::function<void()> onChange;

private:
    void discard();
    void install(imaging::Picture picture);
    void refreshNumbers();
    bool uploadMade(const std::string& made);
    void changed();
    std::string temp(const std::string& name) const;

    Tmyambrel& m_app;
    PictureTools& m_tools;
    platform::PictureClipboard& m_clipboard;
    imaging::Picture m_loaded;
    std::unique_ptr<imaging::TSImage> m_control;
    imaging::Picture m_result;
    bool m_hasCut = false;
    int m_cuts = 0;
    bool m_resultVisible = false;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace ambrel::app
