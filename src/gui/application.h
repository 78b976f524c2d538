#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/app/avitogif.h"
#include "core/app/browsercommands.h"
#include "core/app/downloadlist.h"
#include "core/app/editing.h"
#include "core/app/grab.h"
#include "core/app/historywindow.h"
#include "core/app/linkbuilder.h"
#include "core/app/linksweep.h"
#include "core/app/pictures.h"
#include "core/app/pictureselector.h"
#include "core/app/remove.h"
#include "core/app/slideshow.h"
#include "core/app/uploadsettingswindow.h"
#include "core/export/linkbuilder.h"
#include "core/integration/runningcopy.h"
#include "core/platform/registry.h"
#include "core/platform/shell.h"
#include "core/platform/wallpaper.h"
#include "core/slideshow/slideshow.h"
#include "gui/pictureselectordialog.h"
#include "gui/qtui.h"

class QFileSystemWatcher;
class QWidget;

namespace ambrel::gui {

class MainWindow;
class AddUrlDialog;
class FileSettingsDialog;
class GrabDialog;
class GeneralSettingsDialog;
class HistoryWindow;
class InstanceChannel;
class LinkBuilderDialog;
class ListEditController;
class SweepWindow;
class SlideshowWindow;
class Tray;
class UploadSettingsDialog;
class WebBrowser;

struct GuiOptions {
    std::string dataFolder;              // with its trailing "/"
    std::vector<std::string> arguments;  // the command line less the program's own options
    std::string registryFile;            // empty: the per-user store
    // A browser to use instead of the web engine, with the widget that stands for it (tests).
    platform::Browser* browser = nullptr;
    QWidget* browserWidget = nullptr;
    // Where pages for the grab and the form analysis come from instead of the network
    // (tests).
    web::PageFetcher* pages = nullptr;
    // The single-instance guard: the whole command line (program path first) for a running
    // copy, the folder of the lock and channel (empty: no guard, as in tests), the name the
    // lock and handle key carry, and whether to tell standard output what it does.
    std::vector<std::string> commandLine{};
    std::string instanceFolder{};
    std::string exeName = "myambrel";
    bool reportInstance = false;
    // The slideshow window's own browser instead of a second web engine view (tests).
    platform::Browser* slideshowBrowser = nullptr;
    QWidget* slideshowBrowserWidget = nullptr;
    // Passwords and keys in the desktop keyring when one answers (the program); off, they
    // stay in the definition files and nothing is said (tests).
    bool keyring = false;
    // Opens the upload target a definition dialog's "Test" sends through.
    app::TargetOpener targets{};
};

// Builds the program's windows in start-up order around one core application object.
class GuiApplication final {
public:
    explicit GuiApplication(GuiOptions options);
    ~GuiApplication();
    GuiApplication(const GuiApplication&) = delete;
    GuiApplication& operator=(const GuiApplication&) = delete;

    // The whole start-up: the main window and its start-up work, then every other window,
    // loading the settings on the way. Errors are shown and start-up goes on.
    void start();

    app::Tmyambrel& core() { return *m_app; }
    MainWindow& mainWindow() { return *m_main; }
    QtUi& ui() { return m_ui; }
    AddUrlDialog& addUrlDialog() { return *m_addUrl; }
    GrabDialog& grabDialog() { return *m_grabDialog; }
    app::Grab& grab() { return *m_grab; }
    app::BrowserCommands& browserCommands() { return *m_browserCommands; }
    platform::Browser& browser() { return *m_browser; }
    app::ListEditing& editing() { return *m_editing; }
    app::LinkBuilder& linkBuilder() { return *m_linkBuilder; }
    app::DownloadList& downloadList() { return *m_downloadList; }
    app::RemoveOnline& removeOnline() { return *m_removeOnline; }
    app::LinkSweep& linkSweep() { return *m_linkSweep; }
    SweepWindow& sweepWindow() { return *m_sweepWindow; }
    LinkBuilderDialog& linkBuilderDialog() { return *m_linkBuilderDialog; }
    app::UploadSettingsWindow& uploadSettings() { return *m_uploadSettings; }
    // A second start that handed its command line to the running copy: it ends now.
    bool handedOver() const;
    // Ends the run as closing the main window does, whatever dialog or box is open and
    // without asking: the running work stops, the lock and channel go, every window closes.
    // For a signal; the caller then leaves the event loops.
    void end();
    InstanceChannel* instanceChannel() const { return m_instance.get(); }
    Tray* tray() const { return m_tray.get(); }
    app::PictureTools& pictureTools() { return m_pictureTools; }
    app::AviToGif& aviToGif() { return *m_aviToGif; }
    app::PictureSelector& pictureSelector() { return *m_pictureSelector; }
    slideshow::Slideshow& slideshow() { return *m_slideshow; }
    SlideshowWindow& slideshowWindow() { return *m_slideshowWindow; }
    app::HistoryWindow& history() { return *m_history; }
    HistoryWindow& historyWindow() { return *m_historyWindow; }

private:
    void wireCommands();
    void wireTransfers();
    void closed();
    void watchLists();

    GuiOptions m_options;
    QtUi m_ui;
    QtClipboard m_clipboard;
    integration::HandOffClipboard m_handOffClipboard{m_clipboard};
    platform::RegistryStore m_registry;
    platform::XdgShell m_shell;
    platform::DesktopWallpaper m_wallpaper;
    app::PictureTools m_pictureTools;
    std::unique_ptr<WebBrowser> m_webBrowser;
    platform::Browser* m_browser = nullptr;
    std::unique_ptr<app::Tmyambrel> m_app;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<app::ListEditing> m_editing;
    std::unique_ptr<app::LinkBuilder> m_linkBuilder;
    std::unique_ptr<app::UploadSettingsWindow> m_uploadSettings;
    std::unique_ptr<web::PageFetcher> m_transferPages;
    std::unique_ptr<app::Grab> m_grab;
    std::unique_ptr<app::BrowserCommands> m_browserCommands;
    GrabDialog* m_grabDialog = nullptr;
    std::unique_ptr<app::DownloadList> m_downloadList;
    std::unique_ptr<app::RemoveOnline> m_removeOnline;
    std::unique_ptr<app::LinkSweep> m_linkSweep;
    SweepWindow* m_sweepWindow = nullptr;
    std::unique_ptr<app::AviToGif> m_aviToGif;
    ListEditController* m_listEditController = nullptr;  // owned by the main window
    LinkBuilderDialog* m_linkBuilderDialog = nullptr;
    AddUrlDialog* m_addUrl = nullptr;
    std::vector<std::unique_ptr<QWidget>> m_windows;
    FileSettingsDialog* m_fileSettings = nullptr;
    GeneralSettingsDialog* m_generalSettings = nullptr;
    UploadSettingsDialog* m_uploadSettingsDialog = nullptr;
    std::unique_ptr<InstanceChannel> m_instance;
    std::unique_ptr<Tray> m_tray;
    QtPictureClipboard m_pictureClipboard;
    std::unique_ptr<app::PictureSelector> m_pictureSelector;
    std::unique_ptr<WebBrowser> m_slideshowWebBrowser;
    platform::Browser* m_slideshowBrowser = nullptr;
    QWidget* m_slideshowBrowserWidget = nullptr;
    std::unique_ptr<app::PictureListSlides> m_slides;
    slideshow::SteadyClock m_clock;
    SlideshowWindow* m_slideshowWindow = nullptr;
    std::unique_ptr<slideshow::Slideshow> m_slideshow;
    std::unique_ptr<QFileSystemWatcher> m_listWatcher;
    std::unique_ptr<app::HistoryWindow> m_history;
    HistoryWindow* m_historyWindow = nullptr;
};

}  // namespace ambrel::gui
