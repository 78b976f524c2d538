#include "core/app/targetdialog.h"

#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): mkdtemp

#include <array>
#include <exception>
#include <filesystem>

#include "core/app/app.h"
#include "core/app/definitionsave.h"
#include "core/servers/definitionsecrets.h"
#include "core/servers/s3form.h"
#include "core/servers/sftpform.h"
#include "core/storage/textfile.h"
#include "core/transfer/target.h"
#include "core/web/browseurl.h"

namespace ambrel::app {

namespace {

constexpr const char* kMessageCaption = "My Ambrel";
constexpr const char* kTestPictureName = "myambrel-test.png";

// A transparent PNG of one pixel: the smallest picture every host takes.
constexpr std::array<unsigned char, 70> kTestPicture = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xda, 0x63, 0x64, 0x60, 0xf8, 0x5f, 0x0f, 0x00, 0x02, 0x87, 0x01, 0x80, 0xeb, 0x47,
    0xba, 0x92, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

// A folder of its own under the system's temporary folder, gone with the object.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "myambrel-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw transfer::TargetError("Cannot make a temporary folder for the test");
        }
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace

std::unique_ptr<transfer::UploadTarget> openDefinedTarget(transfer::Transfers& transfers,
                                                          const std::string& name,
                                                          const std::string& definitionPath) {
    return transfer::openTargetAt(transfers, name, definitionPath);
}

std::string testTarget(transfer::UploadTarget& target) {
    const ScratchFolder scratch;
    const std::string picture = scratch.file(kTestPictureName);
    storage::writeFileAtomically(
        picture, std::string(reinterpret_cast<const char*>(kTestPicture.data()),  // NOLINT
                             kTestPicture.size()));
    const transfer::TargetRun run(target);
    target.prepare();
    const transfer::UploadedFile sent = target.upload(picture, picture);
    try {
        target.remove(sent.deletion);
    } catch (const std::exception& e) {
        throw transfer::TargetError("The test picture went up as " + sent.link +
                                    " but could not be removed again: " + e.what());
    }
    return sent.link;
}

TargetDialog::TargetDialog(Tmyambrel& app, platform::Window window, std::string addCaption,
                           std::string editCaption, const char* helpPage)
    : m_app(app),
      m_window(window),
      m_addCaption(std::move(addCaption)),
      m_editCaption(std::move(editCaption)),
      m_helpPage(helpPage) {}

const std::string& TargetDialog::caption() const {
    return m_mode == Mode::Add ? m_addCaption : m_editCaption;
}

void TargetDialog::startAdd() {
    m_mode = Mode::Add;
    changed();
    m_app.services().ui.showWindow(m_window);
}

void TargetDialog::fill(const std::string& name, const servers::ServerDefinition& definition) {
    m_mode = Mode::Edit;
    m_name = name;
    read(definition);
    changed();
    m_app.services().ui.showWindow(m_window);
}

bool TargetDialog::ok() {
    const std::string& folder = m_app.programFolder();
    const std::string refused = refusal(m_mode == Mode::Add);
    if (!refused.empty()) {
        m_app.services().ui.message(refused, kMessageCaption, platform::MessageIcon::Information);
        return false;
    }
    servers::writeDefinition(folder, m_name, definitionText(), m_app.secretKeeper());
    listSavedDefinition(m_app, m_name, m_listChanged);
    // Saved, the definition is one to edit: a second "Ok" replaces it rather than being
    // refused for its own name.
    m_mode = Mode::Edit;
    changed();
    m_app.services().ui.hideWindow(m_window);
    return true;
}

void TargetDialog::cancel() {
    m_app.services().ui.hideWindow(m_window);
}

bool TargetDialog::test() {
    platform::Ui& ui = m_app.services().ui;
    // A name already in use is no reason not to try the fields.
    const std::string refused = refusal(false);
    if (!refused.empty()) {
        ui.message(refused, kMessageCaption, platform::MessageIcon::Information);
        return false;
    }
    try {
        const ScratchFolder scratch;
        const std::string file = scratch.file(m_name + ".txt");
        storage::writePrivateFileAtomically(file, definitionText());
        const auto target = openDefinedTarget(m_app.transfers(), m_name, file);
        const std::string link = testTarget(*target);
        keepTrust(file, servers::definitionPath(m_app.programFolder(), m_name));
        ui.message("The test picture went up as " + link + " and was removed again.",
                   kMessageCaption, platform::MessageIcon::Information);
        return true;
    } catch (const std::exception& e) {
        ui.message(std::string("The test failed: ") + e.what(), kMessageCaption,
                   platform::MessageIcon::Warning);
        return false;
    }
}

void TargetDialog::help() {
    web::BrowseURL(m_app.services().registry, m_app.services().shell, web::helpPage(m_helpPage));
}

void TargetDialog::changed() {
    if (m_changed) {
        m_changed();
    }
}

}  // namespace ambrel::app
