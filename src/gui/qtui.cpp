#include "gui/qtui.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>

namespace ambrel::gui {

namespace {
std::size_t slot(platform::Window w) {
    return static_cast<std::size_t>(w);
}
}  // namespace

void QtUi::registerWindow(platform::Window w, QWidget* widget) {
    m_windows.at(slot(w)) = widget;
}

QWidget* QtUi::window(platform::Window w) const {
    return m_windows.at(slot(w));
}

QWidget* QtUi::dialogParent() const {
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    return window(platform::Window::Main);
}

void QtUi::endRun() {
    m_ending = true;
    // Innermost first: each one closed gives its caller back, which may be another dialog's.
    for (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr;) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        QWidget* next = QApplication::activeModalWidget();
        if (next == modal) {
            modal->hide();
            next = QApplication::activeModalWidget();
            if (next == modal) {
                break;
            }
        }
        modal = next;
    }
    for (const QPointer<QWidget>& window : m_windows) {
        if (window != nullptr && window != m_windows.at(slot(platform::Window::Main))) {
            window->hide();
        }
    }
}

void QtUi::message(const std::string& text, const std::string& caption,
                   platform::MessageIcon icon) {
    if (m_ending) {
        return;
    }
    QMessageBox::Icon qicon = QMessageBox::Information;
    switch (icon) {
        case platform::MessageIcon::Information:
            break;
        case platform::MessageIcon::Warning:
            qicon = QMessageBox::Warning;
            break;
        case platform::MessageIcon::Error:
            qicon = QMessageBox::Critical;
            break;
        case platform::MessageIcon::Question:
            qicon = QMessageBox::Question;
            break;
        case platform::MessageIcon::None:
            qicon = QMessageBox::NoIcon;
            break;
    }
    QMessageBox box(qicon, qs(caption), qs(text), QMessageBox::Ok, dialogParent());
    box.setObjectName("messageBox");
    box.exec();
}

bool QtUi::askYesNo(const std::string& text, const std::string& caption) {
    if (m_ending) {
        return false;
    }
    // The questions are plain: buttons Yes and No, no icon.
    QMessageBox box(QMessageBox::NoIcon, qs(caption), qs(text), QMessageBox::Yes | QMessageBox::No,
                    dialogParent());
    box.setObjectName("questionBox");
    return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> QtUi::prompt(const std::string& caption, const std::string& label,
                                        const std::string& value) {
    if (m_ending) {
        return std::nullopt;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(dialogParent(), qs(caption), qs(label),
                                               QLineEdit::Normal, qs(value), &ok);
    if (!ok) {
        return std::nullopt;
    }
    return ss(text);
}

std::optional<std::string> QtUi::chooseFolder(const std::string& caption,
                                              const std::string& start) {
    if (m_ending) {
        return std::nullopt;
    }
    const QString folder =
        QFileDialog::getExistingDirectory(dialogParent(), qs(caption), qs(start));
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return ss(folder);
}

std::vector<std::string> QtUi::chooseFiles(const std::string& caption) {
    std::vector<std::string> files;
    if (m_ending) {
        return files;
    }
    for (const QString& f : QFileDialog::getOpenFileNames(dialogParent(), qs(caption))) {
        files.push_back(ss(f));
    }
    return files;
}

namespace {
// "description|*.a;*.b" as Qt writes a filter: "description (*.a *.b)".
QString qtFilter(const std::string& filter) {
    const QString text = qs(filter);
    const qsizetype bar = text.indexOf('|');
    if (bar < 0) {
        return text;
    }
    return text.left(bar) + " (" + text.mid(bar + 1).replace(';', ' ') + ")";
}
}  // namespace

std::optional<std::string> QtUi::chooseOpenFile(const std::string& caption,
                                                const std::string& filter) {
    if (m_ending) {
        return std::nullopt;
    }
    const QString file =
        QFileDialog::getOpenFileName(dialogParent(), qs(caption), QString(), qtFilter(filter));
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return ss(file);
}

std::optional<std::string> QtUi::chooseSaveFile(const std::string& caption,
                                                const std::string& filter) {
    if (m_ending) {
        return std::nullopt;
    }
    const QString file =
        QFileDialog::getSaveFileName(dialogParent(), qs(caption), QString(), qtFilter(filter));
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return ss(file);
}

void QtUi::showWindow(platform::Window w) {
    if (QWidget* widget = window(w); widget != nullptr && !m_ending) {
        // Restoring keeps a maximised window maximised, as it was before it was minimised.
        if (widget->isMinimized()) {
            widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
        }
        widget->show();
        widget->raise();
        widget->activateWindow();
    }
}

void QtUi::hideWindow(platform::Window w) {
    if (QWidget* widget = window(w)) {
        widget->hide();
    }
}

bool QtUi::isWindowVisible(platform::Window w) const {
    QWidget* widget = window(w);
    return widget != nullptr && widget->isVisible();
}

void QtUi::processEvents(int maxWaitMs) {
    // A timer bounds the wait: the dispatcher returns after handling whatever comes first.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(std::max(maxWaitMs, 0));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtUi::setBusy(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

std::string QtClipboard::text() const {
    return ss(QGuiApplication::clipboard()->text());
}

void QtClipboard::setText(const std::string& text) {
    QGuiApplication::clipboard()->setText(qs(text));
}

void QtClipboard::setTextAndHtml(const std::string& text, const std::string& html) {
    auto* data = new QMimeData;
    data->setText(qs(text));
    data->setHtml(qs(html));
    QGuiApplication::clipboard()->setMimeData(data);  // the clipboard owns it
}

std::string QtClipboard::html() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasHtml() ? ss(data->html()) : std::string();
}

}  // namespace ambrel::gui
