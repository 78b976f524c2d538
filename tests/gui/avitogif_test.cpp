// "Avi to gif" driven by object name, reached from the main window's "avi 2 gif".
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "core/imaging/gifcodec.h"
#include "gui/mainwindow.h"
#include "gui/qtui.h"
#include "guifixture.h"
#include "support/testvideo.h"

using ambrel::platform::Window;
using ambrel::test::child;
using ambrel::test::GuiFixture;

namespace {

// Closes the next message box that opens and gives its text.
void answerNextMessage(QString& shown) {
    QTimer::singleShot(0, [&shown] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->inherits("QMessageBox") && w->isVisible()) {
                shown = w->findChild<QLabel*>("qt_msgbox_label")->text();
                w->close();
            }
        }
    });
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

class AviToGifTest : public QObject {
    Q_OBJECT

private slots:
    void windowHoldsItsControlsAndMakesTheGif() {
        GuiFixture f;
        const std::string video = f.root + "clip.avi";
        ambrel::test::writeColourVideo(video, 10);
        QPushButton* open = f.app->mainWindow().button("aviToGifButton");
        QVERIFY(open->isEnabled());
        QCOMPARE(open->text(), QString("avi 2 gif"));
        open->click();
        QWidget* dialog = f.app->ui().window(Window::AviToGif);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QString("Avi to gif"));
        QStringList groups;
        for (auto* g : dialog->findChildren<QGroupBox*>()) {
            groups << g->title();
        }
        QCOMPARE(groups, (QStringList{"Input", "Output", "Milliseconds Per Frame", "Step"}));
        QCOMPARE(child<QPushButton>(dialog, "inputBrowseButton")->text(), QString("..."));
        QCOMPARE(child<QPushButton>(dialog, "outputBrowseButton")->text(), QString("..."));
        QCOMPARE(child<QLineEdit>(dialog, "millisecondsField")->text(), QString("50"));
        QCOMPARE(child<QLineEdit>(dialog, "stepField")->text(), QString("1"));
        auto* add = child<QCheckBox>(dialog, "addToListCheck");
        auto* upload = child<QCheckBox>(dialog, "uploadCheck");
        auto* noLocal = child<QCheckBox>(dialog, "noLocalFileCheck");
        QCOMPARE(add->text(), QString("Add to list"));
        QCOMPARE(upload->text(), QString("Upload"));
        QCOMPARE(noLocal->text(), QString("No local file"));
        QVERIFY(!add->isChecked() && !upload->isChecked() && !noLocal->isChecked());
        QCOMPARE(child<QPushButton>(dialog, "makeButton")->text(), QString("Make"));
        QCOMPARE(child<QPushButton>(dialog, "cancelButton")->text(), QString("Cancel"));
        QCOMPARE(child<QPushButton>(dialog, "helpButton")->text(), QString("help"));

        // "No local file" is there only while "Upload" is checked; unchecking clears it.
        QVERIFY(!noLocal->isVisible());
        upload->click();
        QVERIFY(noLocal->isVisible());
        noLocal->click();
        QVERIFY(f.app->aviToGif().form().noLocalFile);
        upload->click();
        QVERIFY(!noLocal->isVisible());
        QVERIFY(!noLocal->isChecked());
        QVERIFY(!f.app->aviToGif().form().noLocalFile);

        // Every third frame into a GIF that the list gains; the window closes.
        QTest::keyClicks(child<QLineEdit>(dialog, "inputField"), qs(video));
        QTest::keyClicks(child<QLineEdit>(dialog, "outputField"), qs(f.root + "out.gif"));
        auto* step = child<QLineEdit>(dialog, "stepField");
        step->clear();
        QTest::keyClicks(step, "3");
        add->click();
        child<QPushButton>(dialog, "makeButton")->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(ambrel::imaging::readGifFile(f.root + "out.gif").frameCount(), 4);
        QCOMPARE(qs(f.app->core().pictures().entries().back().path), qs(f.root + "out.gif"));

        // A step below 1 is refused with its message; nothing is written.
        open->click();
        std::filesystem::remove(f.root + "out.gif");
        step->setText("0");
        QString shown;
        answerNextMessage(shown);
        child<QPushButton>(dialog, "makeButton")->click();
        QCOMPARE(shown, QString("Step must be a whole number of 1 or more"));
        QVERIFY(!std::filesystem::exists(f.root + "out.gif"));
        QVERIFY(dialog->isVisible());

        child<QPushButton>(dialog, "cancelButton")->click();
        QVERIFY(!dialog->isVisible());
    }

    void outputChoiceFillsTheField() {
        GuiFixture f;
        f.app->mainWindow().button("aviToGifButton")->click();
        QWidget* dialog = f.app->ui().window(Window::AviToGif);
        const QString chosen = qs(f.root + "chosen.gif");
        bool answered = false;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        const ambrel::test::Poll choosing([&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (files == nullptr) {
                return false;
            }
            mode = files->acceptMode();
            files->selectFile(chosen);
            static_cast<QDialog*>(files)->accept();
            answered = true;
            return true;
        });
        child<QPushButton>(dialog, "outputBrowseButton")->click();
        QVERIFY(answered);
        QCOMPARE(mode, QFileDialog::AcceptSave);
        QCOMPARE(child<QLineEdit>(dialog, "outputField")->text(), chosen);
        QCOMPARE(qs(f.app->aviToGif().form().output), chosen);
    }

    void theWindowsStayLiveAndTheProgressWindowCancels() {
        GuiFixture f;
        const std::string video = f.root + "long.avi";
        ambrel::test::writeColourVideo(video, 60, 64, 48);
        f.app->mainWindow().button("aviToGifButton")->click();
        QWidget* dialog = f.app->ui().window(Window::AviToGif);
        child<QLineEdit>(dialog, "inputField")->setText(qs(video));
        child<QLineEdit>(dialog, "outputField")->setText(qs(f.root + "out.gif"));
        auto* make = child<QPushButton>(dialog, "makeButton");
        bool sawRun = false;
        // Runs between two frames: the progress window is up, "Make" waits, and "C" stops.
        QTimer::singleShot(0, [&] {
            QWidget* progress = f.app->ui().window(Window::Progress);
            sawRun = progress->isVisible() && !make->isEnabled() && f.app->aviToGif().running();
            child<QPushButton>(progress, "cancelButton")->click();
        });
        make->click();
        QVERIFY(sawRun);
        QVERIFY(!std::filesystem::exists(f.root + "out.gif"));
        QVERIFY(!f.app->ui().window(Window::Progress)->isVisible());
        QVERIFY(make->isEnabled());
        QVERIFY(dialog->isVisible());
        QVERIFY(std::filesystem::is_empty(f.folder + "temp"));
    }
};

QTEST_MAIN(AviToGifTest)
#include "avitogif_test.moc"
