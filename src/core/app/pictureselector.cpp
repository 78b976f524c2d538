#include "core/app/pictureselector.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/app/madefileupload.h"
#include "core/app/recordedupload.h"
#include "core/app/upload.h"
#include "core/imaging/bmpcodec.h"
#include "core/servers/definition.h"
#include "core/storage/names.h"
#include "core/storage/textfile.h"
#include "core/transfer/htmltarget.h"
#include "core/transfer/textrules.h"
#include "core/transfer/upload.h"
#include "core/web/browseurl.h"

namespace ambrel::app {
namespace {

constexpr const char* kCaption = "My Ambrel";
constexpr const char* kNoBitmap = "There was an error while pasting the bitmap to the clipboard!";
constexpr const char* kOnlyOne = "Only one selection";
constexpr const char* kNeedName = "Please enter a filename even a temporary one";
constexpr const char* kNoCut =
    "There is no part of a picture to make yet: cut one with \"To picture\" first";

void remove(const std::string& path) {
    std::remove(path.c_str());
}

// Copies a file over another; the same file is left as it is.
void copyOver(const std::string& from, const std::string& to) {
    std::error_code ec;
    if (std::filesystem::equivalent(from, to, ec)) {
        return;
    }
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// The JPEG made of the output: its name up to the first dot with ".jpg". A name with nothing
// before its first dot ("cut2", ".x") keeps all of it, or the JPEG would be a hidden ".jpg"
// without a name that the next one overwrites.
std::string jpegBeside(const std::string& output) {
    std::string name = storage::extfilename(output);
    if (name.empty()) {
        name = storage::filenamepart(output);
    }
    return storage::folderpart(output) + name + ".jpg";
}

}  // namespace

PictureSelector::PictureSelector(Tmyambrel& app, PictureTools& tools,
                                 platform::PictureClipboard& clipboard)
    : m_app(app), m_tools(tools), m_clipboard(clipboard) {}

std::string PictureSelector::temp(const std::string& name) const {
    return m_app.programFolder() + "temp/" + name;
}

void PictureSelector::changed() {
    if (onChange) {
        onChange();
    }
}

void PictureSelector::discard() {
    m_resultVisible = false;
    m_control.reset();
    changed();
}

void PictureSelector::install(imaging::Picture picture) {
    m_loaded = std::move(picture);
    m_control = std::make_unique<imaging::TSImage>(m_loaded);
    m_control->setSelectionType(imaging::SelectionType::stResizeable);
    m_control->setCursorOnDrawSel(imaging::SelectionCursor::CrossHair);
    changed();
}

void PictureSelector::loadClipboard() {
    const std::optional<platform::ClipboardBitmap> bitmap = m_clipboard.bitmap();
    if (!bitmap) {
        m_app.services().ui.message(kNoBitmap, kCaption, platform::MessageIcon::Information);
        return;
    }
    // The clipboard is another program's word: its size is checked against its bytes.
    imaging::checkPictureSize(bitmap->width, bitmap->height);
    imaging::Picture picture(bitmap->width, bitmap->height);
    if (bitmap->pixels.size() < picture.stride() * static_cast<std::size_t>(picture.height())) {
        throw imaging::ImageError("The clipboard's bitmap is shorter than its size says");
    }
    discard();
    std::memcpy(picture.data(), bitmap->pixels.data(),
                picture.stride() * static_cast<std::size_t>(picture.height()));
    install(std::move(picture));
}

void PictureSelector::loadFile() {
    discard();
    const std::optional<std::string> chosen =
        m_app.services().ui.chooseOpenFile("Open", kOpenFilter);
    if (!chosen || chosen->empty()) {
        return;
    }
    const std::string& file = *chosen;
    if (pictureExtension(file) == ".bmp") {
        install(imaging::readBmpFile(file));
        return;
    }
    const std::string bmp = temp("temp.bmp");
    // A conversion that writes nothing must not leave an older picture to be loaded.
    remove(bmp);
    gotobmp(m_app, m_tools.frameChooser, bmp, file);
    if (!storage::fileExists(bmp)) {
        return;
    }
    install(imaging::readBmpFile(bmp));
    remove(bmp);
}

void PictureSelector::loadSelected(int focusedRow) {
    list::PictureList& pictures = m_app.pictures();
    const std::vector<int> selected = pictures.selectedRows();
    if (selected.empty()) {
        return;
    }
    discard();
    if (selected.size() > 1) {
        m_app.services().ui.message(kOnlyOne, kCaption, platform::MessageIcon::Information);
        return;
    }
    const int row = focusedRow >= 0 && focusedRow < pictures.size() ? focusedRow : selected[0];
    const std::string path = pictures.at(row).path;
    const std::string bmp = temp("temp.bmp");
    // Brings a local file to temp.bmp; a conversion that writes nothing leaves none there.
    const auto toBmp = [&](const std::string& file) {
        if (pictureExtension(file) == ".bmp") {
            copyOver(file, bmp);
        } else {
            remove(bmp);
            gotobmp(m_app, m_tools.frameChooser, bmp, file);
        }
    };
    if (storage::is_local_path(path)) {
        toBmp(path);
        if (!storage::fileExists(bmp)) {
            return;
        }
        install(imaging::readBmpFile(bmp));
        return;
    }
    const std::string name = storage::exturlnamewe(path);
    if (!transfer::isUsableFileName(name)) {
        m_app.services().ui.message("The address names no file: " + path, kCaption,
                                    platform::MessageIcon::Information);
        return;
    }
    const std::string downloaded =
        fetchInto(m_app, m_tools.fetch, path, m_app.programFolder() + "temp", name);
    m_app.services().ui.processEvents(0);
    // A failed download has been reported by the download itself.
    if (transfer::GetFileSize(downloaded) <= 0) {
        remove(downloaded);
        return;
    }
    toBmp(downloaded);
    if (!storage::fileExists(bmp)) {
        remove(downloaded);
        return;
    }
    imaging::Picture picture = imaging::readBmpFile(bmp);
    remove(downloaded);
    install(std::move(picture));
}

void PictureSelector::toPicture() {
    // Without a selection control (nothing loaded, or the last load came to nothing) there
    // is nothing to cut from.
    if (!m_control || m_loaded.empty()) {
        return;
    }
    if (!m_control->hasSelection()) {
        m_control->setSelection({0, 0, m_loaded.width() - 1, m_loaded.height() - 1});
    }
    imaging::SelectionRect r = m_control->selection();
    if (r.left > r.right) {
        std::swap(r.left, r.right);
    }
    if (r.top > r.bottom) {
        std::swap(r.top, r.bottom);
    }
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, m_loaded.width() - 1);
    r.bottom = std::min(r.bottom, m_loaded.height() - 1);
    const int w = r.right - r.left + 1;
    const int h = r.bottom - r.top + 1;
    imaging::Picture cut(w, h);
    for (int y = 0; y < h; ++y) {
        std::memcpy(cut.row(y), m_loaded.row(r.top + y) + static_cast<std::size_t>(r.left) * 3,
                    cut.stride());
    }
    m_result = std::move(cut);
    m_hasCut = true;
    ++m_cuts;
    m_resultVisible = true;
    changed();
}

void PictureSelector::switchMain() {
    if (!m_hasCut) {
        return;
    }
    m_resultVisible = !m_resultVisible;
    changed();
}

void PictureSelector::chooseOutput() {
    const std::optional<std::string> chosen = m_app.services().ui.chooseSaveFile("Save as", "");
    // A cancelled dialog leaves the field as it was.
    if (!chosen || chosen->empty()) {
        return;
    }
    const std::string& name = *chosen;
    const std::string ext = pictureExtension(name);
    if (ext.empty()) {
        output = name + ".bmp";
    } else if (ext != ".bmp") {
        output = storage::folderpart(name) + storage::extfilename(name) + ".bmp";
    } else {
        output = name;
    }
    changed();
}

void PictureSelector::make() {
    platform::Ui& ui = m_app.services().ui;
    if (!m_hasCut) {
        ui.message(kNoCut, kCaption, platform::MessageIcon::Information);
        return;
    }
    const bool noLocal = noLocalFile && upload;
    if (noLocal && output.empty()) {
        output = temp("temp2.bmp");
    }
    if (noLocal && !storage::is_local_path(output)) {
        output = temp(output + ".bmp");
    }
    changed();
    if (output.empty()) {
        ui.message(kNeedName, kCaption, platform::MessageIcon::Information);
        chooseOutput();
        return;
    }
    imaging::writeBmpFile(output, m_result);
    std::string made = output;
    if (toJpg) {
        made = jpegBeside(output);
        // What was just written is a BMP whatever its name says.
        try {
            ConvertBmpToJpeg(output, made);
        } catch (...) {
            if (made != output) {
                remove(output);
            }
            throw;
        }
        if (made != output) {
            remove(output);
        }
    }
    bool uploaded = false;
    if (upload) {
        uploaded = uploadMade(made);
    }
    if (noLocal && uploaded) {
        remove(made);
    } else {
        m_app.addonelink(made);
    }
    ui.message("done", kCaption, platform::MessageIcon::Information);
}

bool PictureSelector::uploadMade(const std::string& made) {
    platform::Ui& ui = m_app.services().ui;
    transfer::Transfers& transfers = m_app.transfers();
    const Tmyambrel::RunningWork work(m_app);
    transfers.progress().cancelFlag = 'y';
    transfers.ftpPassword.clear();
    const std::unique_ptr<transfer::UploadTarget> target = currentTarget(m_app);
    if (!target) {
        ui.message(kMadeFileNotUploaded, kCaption, platform::MessageIcon::Information);
        return false;
    }
    const transfer::TargetRun run(*target);
    if (auto* form = dynamic_cast<transfer::HtmlTarget*>(target.get())) {
        // The form's link as the page gives it: "cuturl" is not taken out here.
        form->setCutText(false);
    }
    target->prepare();
    ui.showWindow(platform::Window::Progress);
    ui.processEvents(0);
    try {
        RecordedUploads uploads(m_app, *target);
        m_app.addonelink(uploads.upload(made, made).link);
        if (target->kind() == transfer::TargetKind::Ftp) {
            m_app.adresizescroll();
        }
    } catch (...) {
        transfers.progress().cancelFlag = 'y';
        ui.hideWindow(platform::Window::Progress);
        throw;
    }
    transfers.progress().cancelFlag = 'y';
    ui.hideWindow(platform::Window::Progress);
    return true;
}

void PictureSelector::help() {
    web::BrowseURL(m_app.services().registry, m_app.services().shell,
                   web::helpPage(web::kPictureSelectorHelpPage));
}

void PictureSelector::refreshNumbers() {
    if (!m_control) {
        return;
    }
    const imaging::SelectionRect& r = m_control->selection();
    m_width = std::abs(r.right - r.left) + 1;
    m_height = std::abs(r.bottom - r.top) + 1;
}

void PictureSelector::mouseDown(imaging::MouseButton button, int x, int y) {
    if (!m_control || m_resultVisible) {
        return;
    }
    m_control->mouseDown(button, x, y);
    refreshNumbers();
    changed();
}

void PictureSelector::mouseMove(bool leftHeld, int x, int y) {
    if (!m_control || m_resultVisible) {
        return;
    }
    m_control->mouseMove(leftHeld, x, y);
    refreshNumbers();
    changed();
}

std::optional<std::pair<int, int>> PictureSelector::mouseUp(int x, int y) {
    if (!m_control || m_resultVisible) {
        return std::nullopt;
    }
    auto centre = m_control->mouseUp(x, y);
    changed();
    return centre;
}

}  // namespace ambrel::app
