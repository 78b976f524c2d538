#include "gui/application.h"

#include <QApplication>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QWebEngineView>

#include <stdexcept>

#include "core/app/checklinks.h"
#include "core/app/importuploader.h"
#include "core/app/mobileupload.h"
#include "core/app/upload.h"
#include "core/secrets/keyring.h"
#include "core/transfer/download.h"
#include "core/web/transferpagefetcher.h"
#include "gui/addurldialog.h"
#include "gui/apiuploadwindow.h"
#include "gui/appicon.h"
#include "gui/authorizationdialog.h"
#include "gui/avitogifdialog.h"
#include "gui/downloadlistdialog.h"
#include "gui/filesettingsdialog.h"
#include "gui/formdatawindow.h"
#include "gui/framechooserwindow.h"
#include "gui/ftpserverwindow.h"
#include "gui/generalsettingsdialog.h"
#include "gui/grabdialog.h"
#include "gui/historywindow.h"
#include "gui/instancechannel.h"
#include "gui/linkbuilderdialog.h"
#include "gui/listeditcontroller.h"
#include "gui/mainwindow.h"
#include "gui/pictureselectordialog.h"
#include "gui/progresswindow.h"
#include "gui/removeonlinedialog.h"
#include "gui/resizetojpgdialog.h"
#include "gui/shellwindow.h"
#include "gui/slideshowwindow.h"
#include "gui/sweepwindow.h"
#include "gui/targetwindow.h"
#include "gui/tray.h"
#include "gui/uploadsettingsdialog.h"
#include "gui/webbrowser.h"
#include "gui/windowplacement.h"

namespace ambrel::gui {

using platform::Window;

namespace {

// A window that belongs to the main window is transient for it: the window manager keeps it
// above the main window, where a click on the main window would otherwise bury it, and since
// none is modal both stay usable. Plain windows become dialogs; tool windows stay tools.
void belongToMain(QWidget* window, QWidget* main) {
    Qt::WindowFlags flags = window->windowFlags();
    const Qt::WindowFlags type = flags & Qt::WindowType_Mask;
    if (type == Qt::Widget || type == Qt::Window) {
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
    }
    window->setParent(main, flags);
}

}  // namespace

GuiApplication::GuiApplication(GuiOptions options)
    : m_options(std::move(options)),
      m_registry(m_options.registryFile.empty() ? platform::RegistryStore::defaultFile()
                                                : m_options.registryFile) {
    QWidget* browserWidget = m_options.browserWidget;
    if (m_options.browser != nullptr) {
        m_browser = m_options.browser;
    } else {
        auto* view = new QWebEngineView;
        browserWidget = view;
        m_webBrowser = std::make_unique<WebBrowser>(view);
        m_browser = m_webBrowser.get();
    }
    m_pictureTools.wallpaper = &m_wallpaper;
    m_app = std::make_unique<app::Tmyambrel>(
        m_options.dataFolder,
        app::Services{m_ui, m_handOffClipboard, *m_browser, m_registry, m_shell});
    if (m_options.keyring) {
        m_app->secretKeeper().useKeyring([] { return secrets::openDesktopKeyring(); });
        // Told once the command under way is done: a box in the middle of it would hold up
        // the save or the upload that found no keyring until the person answers it.
        m_app->secretKeeper().setNotice([this](const std::string& text) {
            QTimer::singleShot(0, qApp, [this, text] {
                m_ui.message(text, "My Ambrel", platform::MessageIcon::Information);
            });
        });
    }
    // Web entries of the picture commands are fetched as every download is.
    m_pictureTools.fetch = [this](const std::string& url, const std::string& file) {
        transfer::filetodownload(m_app->transfers(), url, file);
    };
    m_main = std::make_unique<MainWindow>(*m_app, m_ui, browserWidget);
    m_main->setWindowIcon(appIcon());
    new WindowPlacement(m_main.get());
    m_ui.registerWindow(Window::Main, m_main.get());
    m_editing = std::make_unique<app::ListEditing>(*m_app);
    m_linkBuilder = std::make_unique<app::LinkBuilder>(*m_app);
    web::PageFetcher* pages = m_options.pages;
    if (pages == nullptr) {
        m_transferPages = std::make_unique<web::TransferPageFetcher>(m_app->transfers());
        pages = m_transferPages.get();
    }
    m_uploadSettings =
        std::make_unique<app::UploadSettingsWindow>(*m_app, *pages, m_options.targets);
    m_grab = std::make_unique<app::Grab>(*m_app, *pages);
    m_browserCommands = std::make_unique<app::BrowserCommands>(*m_app);
    m_downloadList = std::make_unique<app::DownloadList>(*m_app);
    m_linkSweep = std::make_unique<app::LinkSweep>(*m_app);
    m_removeOnline = std::make_unique<app::RemoveOnline>(*m_app);
    m_aviToGif = std::make_unique<app::AviToGif>(*m_app);
    m_listEditController = new ListEditController(*m_main, *m_app, *m_editing, *m_linkBuilder);
    m_pictureSelector =
        std::make_unique<app::PictureSelector>(*m_app, m_pictureTools, m_pictureClipboard);
    // The slideshow shows its pictures in a browser of its own.
    m_slideshowBrowser = m_options.slideshowBrowser;
    m_slideshowBrowserWidget = m_options.slideshowBrowserWidget;
    if (m_slideshowBrowser == nullptr) {
        auto* view = new QWebEngineView;
        m_slideshowBrowserWidget = view;
        m_slideshowWebBrowser = std::make_unique<WebBrowser>(view);
        m_slideshowBrowser = m_slideshowWebBrowser.get();
    }
    m_slides = std::make_unique<app::PictureListSlides>(*m_app);
    m_history = std::make_unique<app::HistoryWindow>(*m_app);
}

GuiApplication::~GuiApplication() {
    // Their senders were told the links were taken: they reach the list before the run ends.
    if (m_instance) {
        m_instance->runPending();
    }
    m_listWatcher.reset();
    if (m_slideshowWindow != nullptr) {
        m_slideshowWindow->setShow(nullptr);
    }
    m_slideshow.reset();
    m_tray.reset();
    m_instance.reset();
    m_windows.clear();
    if (m_webBrowser) {
        // The engine may still be setting up its page when the run ends, and doing so adds a
        // widget to the view's layout. Reached from the main window's destructor, that lands
        // on a widget tree already half gone and crashes; so the view goes first, hidden and
        // whole, while everything around it is still in place.
        //
        // Its page goes before the view itself. Left to the view's destructor, the page is
        // deleted after the view's layout, and once the engine has put its render widget in
        // that layout (a slow start on a loaded machine) the page's end takes the widget out
        // of the deleted layout and crashes.
        QWebEngineView* view = m_webBrowser->view();
        view->hide();
        delete view->page();  // NOLINT(cppcoreguidelines-owning-memory): the view's child
        delete view;          // NOLINT(cppcoreguidelines-owning-memory): the main window's child
    }
    m_main.reset();
}

void GuiApplication::start() {
    // The single-instance guard first, so that a second start hands over, then the tray.
    if (!m_options.instanceFolder.empty()) {
        m_instance = std::make_unique<InstanceChannel>(
            *m_app, m_registry, m_handOffClipboard,
            InstanceChannel::Options{
                m_options.instanceFolder, m_options.exeName, m_options.commandLine,
                m_options.reportInstance,
                [this](const std::string& file) { m_uploadSettings->importUploader(file); }});
    }
    if (!handedOver()) {
        m_tray = std::make_unique<Tray>(*m_app, *m_main);
    }
    QObject::connect(m_main.get(), &MainWindow::closed, m_main.get(), [this] { closed(); });
    // A custom-uploader file is imported once the upload settings are listed, by this copy
    // or, when it handed over, by the running one; it is no link to add.
    std::string uploaderFile;
    std::vector<std::string> links = m_options.arguments;
    if (!links.empty() && app::isUploaderFile(links.front())) {
        uploaderFile = links.front();
        links.clear();
    }
    m_app->runCommand([this, &links] { m_app->startup(links); });
    if (m_ui.ending()) {
        return;  // a signal came during start-up: the run ends without its other windows
    }

    // Every other window, once, in start-up order.
    for (int i = 1; i < platform::kWindowCount; ++i) {
        const auto which = static_cast<Window>(i);
        std::unique_ptr<QWidget> window;
        if (which == Window::AddUrl) {
            auto dialog = std::make_unique<AddUrlDialog>(*m_app);
            m_addUrl = dialog.get();
            window = std::move(dialog);
        } else if (which == Window::UploadSettings) {
            auto dialog = std::make_unique<UploadSettingsDialog>(*m_uploadSettings, *m_app, m_ui);
            m_uploadSettingsDialog = dialog.get();
            window = std::move(dialog);
        } else if (which == Window::AddFtpServer) {
            window = std::make_unique<FtpServerWindow>(m_uploadSettings->ftpAdd(), *m_app);
        } else if (which == Window::EditFtpServer) {
            window = std::make_unique<FtpServerWindow>(m_uploadSettings->ftpEdit(), *m_app);
        } else if (which == Window::SftpServer) {
            window = std::make_unique<SftpServerWindow>(m_uploadSettings->sftp(), *m_app);
        } else if (which == Window::S3Bucket) {
            window = std::make_unique<S3BucketWindow>(m_uploadSettings->s3(), *m_app);
        } else if (which == Window::GetFormData) {
            window = std::make_unique<FormDataWindow>(m_uploadSettings->formAdd(), *m_app);
        } else if (which == Window::EditFormData) {
            window = std::make_unique<FormDataWindow>(m_uploadSettings->formEdit(), *m_app);
        } else if (which == Window::AddApiUpload) {
            window = std::make_unique<ApiUploadWindow>(m_uploadSettings->apiAdd(), *m_app);
        } else if (which == Window::EditApiUpload) {
            window = std::make_unique<ApiUploadWindow>(m_uploadSettings->apiEdit(), *m_app);
        } else if (which == Window::Grab) {
            auto dialog = std::make_unique<GrabDialog>(*m_app, *m_grab);
            m_grabDialog = dialog.get();
            window = std::move(dialog);
        } else if (which == Window::FileSettings) {
            auto dialog = std::make_unique<FileSettingsDialog>(*m_app);
            m_fileSettings = dialog.get();
            window = std::move(dialog);
        } else if (which == Window::GeneralSettings) {
            auto dialog = std::make_unique<GeneralSettingsDialog>(
                *m_app, [this](int n, bool shown) { m_main->setPopupItemVisible(n, shown); });
            m_generalSettings = dialog.get();
            window = std::move(dialog);
        } else if (which == Window::LinkBuilder) {
            auto dialog = std::make_unique<LinkBuilderDialog>(*m_linkBuilder, *m_app, m_main.get());
            m_linkBuilderDialog = dialog.get();
            window = std::move(dialog);
        } else if (which == Window::ResizeToJpg) {
            window = std::make_unique<ResizeToJpgDialog>(*m_app, m_pictureTools);
        } else if (which == Window::AviToGif) {
            window = std::make_unique<AviToGifDialog>(*m_app, *m_aviToGif);
        } else if (which == Window::FrameChooser) {
            window = std::make_unique<FrameChooserWindow>(m_pictureTools.frameChooser);
        } else if (which == Window::DownloadList) {
            window = std::make_unique<DownloadListDialog>(*m_downloadList, *m_app);
        } else if (which == Window::Authorization) {
            window = std::make_unique<AuthorizationDialog>(m_app->transfers().authorization());
        } else if (which == Window::Progress) {
            window = std::make_unique<ProgressWindow>(m_app->transfers());
        } else if (which == Window::RemoveOnline) {
            window = std::make_unique<RemoveOnlineDialog>(*m_removeOnline);
        } else if (which == Window::PictureSelector) {
            window = std::make_unique<PictureSelectorDialog>(*m_app, *m_pictureSelector, [this] {
                // The entry holding the list's keyboard focus.
                const QModelIndex focus = m_main->listView()->currentIndex();
                return focus.isValid() ? focus.row() : -1;
            });
        } else if (which == Window::Slideshow) {
            auto show = std::make_unique<SlideshowWindow>(*m_app, m_slideshowBrowserWidget);
            m_slideshowWindow = show.get();
            m_slideshow = std::make_unique<slideshow::Slideshow>(slideshow::SlideshowServices{
                m_ui, *m_slideshowBrowser, *m_slides, m_clock, *m_slideshowWindow,
                [] {
                    const QScreen* screen = QGuiApplication::primaryScreen();
                    const QRect r = screen != nullptr ? screen->geometry() : QRect();
                    return slideshow::ScreenSize{r.width(), r.height()};
                },
                [this] { return app::slideshowWait(*m_app); },
                [this] { return app::slideshowFits(*m_app); }});
            m_slideshowWindow->setShow(m_slideshow.get());
            window = std::move(show);
        } else if (which == Window::About) {
            window = std::make_unique<AboutWindow>();
        } else {
            window = std::make_unique<ShellWindow>(which);
        }
        // The show covers the whole screen on its own; the rest stay with the main window.
        if (which != Window::Slideshow) {
            belongToMain(window.get(), m_main.get());
            new WindowPlacement(window.get());
        }
        window->setWindowIcon(appIcon());
        m_ui.registerWindow(which, window.get());
        m_windows.push_back(std::move(window));
    }
    // The upload history's window came later than the others; it stays with the main window
    // like them.
    {
        auto window = std::make_unique<HistoryWindow>(*m_history, *m_app);
        m_historyWindow = window.get();
        belongToMain(window.get(), m_main.get());
        new WindowPlacement(window.get());
        window->setWindowIcon(appIcon());
        m_windows.push_back(std::move(window));
    }
    // The sweep's window, beside the program's own set, placed and kept like them.
    {
        auto sweep = std::make_unique<SweepWindow>(*m_linkSweep, *m_app);
        m_sweepWindow = sweep.get();
        belongToMain(sweep.get(), m_main.get());
        new WindowPlacement(sweep.get());
        sweep->setWindowIcon(appIcon());
        m_windows.push_back(std::move(sweep));
    }
    m_app->runCommand([this] { m_app->createWindows(); });
    // The settings dialogs show what was just loaded; the chosen popup items appear.
    m_uploadSettingsDialog->showList();
    m_fileSettings->takeSettings();
    m_generalSettings->takeSettings();
    wireCommands();
    watchLists();
    if (!uploaderFile.empty() && !handedOver()) {
        // Once the event loop runs: the question and the message come over the shown window.
        QTimer::singleShot(0, m_main.get(), [this, uploaderFile] {
            m_app->runCommand(
                [this, &uploaderFile] { m_uploadSettings->importUploader(uploaderFile); });
        });
    }
}

void GuiApplication::closed() {
    // The work still unwinding must not show or ask anything, and a start from now on is a
    // first copy of its own rather than a hand-over to this one.
    m_ui.endRun();
    if (m_instance) {
        m_instance->release();
    }
}

void GuiApplication::end() {
    m_ui.endRun();
    m_main->close();
    closed();
}

void GuiApplication::watchLists() {
    // Another process (the terminal front end, another copy) may change the shown group's
    // list file, or make or delete a group: the list and the group box take them in, so they
    // show and a later save keeps them. Lists are replaced by a rename, which only their
    // folder sees.
    m_listWatcher = std::make_unique<QFileSystemWatcher>();
    m_listWatcher->addPath(QString::fromUtf8(m_options.dataFolder + "listing"));
    QObject::connect(m_listWatcher.get(), &QFileSystemWatcher::directoryChanged, m_main.get(),
                     [this] {
                         m_app->runCommand([this] {
                             m_app->reloadChangedGroups();
                             if (m_app->reloadChangedList()) {
                                 m_app->adresizescroll();
                             }
                         });
                     });
}

void GuiApplication::wireCommands() {
    MainWindow& w = *m_main;
    w.wire("addUrlButton", [this] { m_app->showAddUrl(); });
    m_listEditController->wireCommands();
    w.wire("uploadSettingsButton", [this] { m_uploadSettings->show(); });
    w.wire("fileSettingsButton", [this] { m_ui.showWindow(Window::FileSettings); });
    w.wire("optionsButton", [this] { m_ui.showWindow(Window::GeneralSettings); });
    w.wire("historyButton", [this] { m_historyWindow->present(); });
    if (m_tray) {
        m_tray->addWindowItem("History", "historyAction", [this] { m_historyWindow->present(); });
    }
    w.wire("toJpegButton", [this] { app::fxtojpeg(*m_app, m_pictureTools); });
    w.wire("toBmpButton", [this] { app::fxtobmp(*m_app, m_pictureTools); });
    w.wire("resizeButton", [this] { m_ui.showWindow(Window::ResizeToJpg); });
    w.wire("aviToGifButton", [this] { m_ui.showWindow(Window::AviToGif); });
    w.wire("wallpaperButton", [this] {
        // The entry holding the list's keyboard focus.
        const QModelIndex focus = m_main->listView()->currentIndex();
        app::fxsetaswallpaper(*m_app, m_pictureTools, focus.isValid() ? focus.row() : -1);
    });
    w.wire("grabButton", [this] { m_grab->open(); });
    w.wire("fromClipboardButton", [this] { m_ui.showWindow(Window::PictureSelector); });
    w.wire("slideshowButton", [this] { m_slideshowWindow->open(); });
    app::BrowserCommands& b = *m_browserCommands;
    w.wire("goToUrlButton", [&b] { b.goToUrl(); });
    w.wire("forwardButton", [&b] { b.goForward(); });
    w.wire("backButton", [&b] { b.goBack(); });
    w.wire("stopButton", [&b] { b.stop(); });
    w.wire("externalBrowserButton", [&b] { b.openInExternalBrowser(); });
    w.wire("websiteButton", [&b] { b.openMakersSite(); });
    w.wire("helpButton", [&b] { b.help(); });
    b.setHistoryListener([&w](bool forward, bool back) {
        w.button("forwardButton")->setEnabled(forward);
        w.button("backButton")->setEnabled(back);
    });
    wireTransfers();
}

void GuiApplication::wireTransfers() {
    MainWindow& w = *m_main;
    w.wire("downloadButton", [this] { m_downloadList->fxdownload(); });
    w.wire("uploadButton", [this] { app::fxupload(*m_app); });
    w.wire("checkLinksButton", [this] { app::fxChecklinks(*m_app); });
    w.wire("removeButton", [this] { m_removeOnline->fxremove(); });
    w.wire("mobileButton", [this] { app::mobileUpload(*m_app); });
    w.wire("sweepButton", [this] {
        // The group chosen beside the button is the one swept: shown first when it is not.
        if (!m_linkSweep->running() && m_app->targetGroupName() != m_app->currentGroup()) {
            m_editing->showGroup();
        }
        m_sweepWindow->sweepShownList();
    });
    m_browserCommands->setTransferStop([this] { m_app->transfers().stop(); });
}

bool GuiApplication::handedOver() const {
    return m_instance && m_instance->handedOver();
}

}  // namespace ambrel::gui
