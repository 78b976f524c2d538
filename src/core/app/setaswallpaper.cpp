// "Set as wallpaper".
#include <cstdio>
#include <string>
#include <vector>

#include "core/app/pictures.h"
#include "core/storage/names.h"
#include "core/storage/textfile.h"

namespace ambrel::app {
namespace {

// The files a run makes in the wallpaper folder, removed again unless the run succeeds: a
// bitmap of a full screen is tens of megabytes, and one that is not the wallpaper is litter.
// A file that was there before the run is left alone, as the wallpaper or entry it may be.
class MadeFiles {
public:
    MadeFiles() = default;
    MadeFiles(const MadeFiles&) = delete;
    MadeFiles& operator=(const MadeFiles&) = delete;
    ~MadeFiles() {
        for (const std::string& file : m_files) {
            std::remove(file.c_str());
        }
    }
    // Call before the file is made.
    void willMake(const std::string& file) {
        if (!storage::anythingAt(file)) {
            m_files.push_back(file);
        }
    }
    void keep() { m_files.clear(); }

private:
    std::vector<std::string> m_files;
};

}  // namespace

void fxsetaswallpaper(Tmyambrel& app, PictureTools& tools, int focusedRow) {
    if (app.pictures().selectedRows().empty() || focusedRow < 0 ||
        focusedRow >= app.pictures().size()) {
        return;
    }
    const std::string path = app.pictures().at(focusedRow).path;
    const std::string ext = pictureExtension(path);
    if (ext != ".bmp" && ext != ".jpg" && ext != ".jpeg" && ext != ".png" && ext != ".gif") {
        return;
    }
    if (!storage::is_web_address(path) && !storage::is_local_path(path)) {
        return;
    }
    if (tools.wallpaper == nullptr) {
        throw platform::WallpaperError("No wallpaper service in this run");
    }
    const std::string wall = app.programFolder() + "wall";
    MadeFiles made;
    std::string picture = path;
    if (storage::is_web_address(path)) {
        const std::string name = freeLocalName(wall, path);
        made.willMake(wall + "/" + name);
        const std::string downloaded = fetchInto(app, tools.fetch, path, wall, name);
        // A download that did not complete has said so and left nothing to set.
        if (!storage::fileExists(downloaded)) {
            return;
        }
        picture = downloaded;
        if (ext != ".bmp") {
            picture = wall + "/" + storage::exturlname(path) + ".bmp";
            made.willMake(picture);
            gotobmp(app, tools.frameChooser, picture, downloaded);
        }
    } else if (ext != ".bmp") {
        picture = wall + "/" + storage::extfilename(path) + ".bmp";
        made.willMake(picture);
        gotobmp(app, tools.frameChooser, picture, path);
    }
    // A conversion that wrote nothing has said why.
    if (!storage::fileExists(picture)) {
        return;
    }
    tools.wallpaper->set(picture);
    made.keep();
    if (picture != path) {
        app.addonelink(picture);
    }
}

}  // namespace ambrel::app
