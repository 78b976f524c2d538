// The picture selector window driven by object name: a picture from the clipboard, a
// selection drawn with the mouse, the cut, and a JPEG made of it.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include "core/storage/listfile.h"
#include "gui/mainwindow.h"
#include "gui/qtui.h"
#include "guifixture.h"

using ambrel::platform::Window;
using ambrel::test::acceptMessageBox;
using ambrel::test::child;
using ambrel::test::GuiFixture;

namespace {

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

}  // namespace

class PictureSelectorTest : public QObject {
    Q_OBJECT

private slots:
    void windowHoldsItsControlsAndFillsTheWorkArea() {
        GuiFixture f;
        QPushButton* open = f.app->mainWindow().button("fromClipboardButton");
        QVERIFY(open->isEnabled());
        open->click();
        QWidget* dialog = f.app->ui().window(Window::PictureSelector);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QString("Picture selector"));
        QCOMPARE(dialog->frameGeometry(), dialog->screen()->availableGeometry());
        const std::pair<const char*, std::pair<const char*, const char*>> buttons[] = {
            {"loadClipboardButton", {"Load clipboard", "dito"}},
            {"loadFileButton", {"Load file", "Load a local file"}},
            {"loadSelectedButton",
             {"Load the selected one", "The file from the list even  an online one"}},
            {"toPictureButton", {"To picture", "Push this button "}},
            {"switchMainButton", {"Hide main", "Show/hide the current picture"}},
            {"chooseOutputButton", {"...", "Slect your ouput file"}},
            {"makeButton", {"Make", "To make a picture"}},
            {"helpButton", {"help", ""}},
        };
        for (const auto& [name, texts] : buttons) {
            auto* b = child<QPushButton>(dialog, name);
            QCOMPARE(b->text(), QString(texts.first));
            QCOMPARE(b->toolTip(), QString(texts.second));
        }
        QCOMPARE(child<QLabel>(dialog, "xValue")->text(), QString("0"));
        QCOMPARE(child<QLabel>(dialog, "yValue")->text(), QString("0"));
        QVERIFY(child<QCheckBox>(dialog, "toJpgCheck")->isChecked());
        auto* upload = child<QCheckBox>(dialog, "uploadCheck");
        auto* noLocal = child<QCheckBox>(dialog, "noLocalFileCheck");
        QVERIFY(!upload->isChecked());
        QCOMPARE(noLocal->text(), QString("No local file"));
        QVERIFY(!noLocal->isVisible());
        upload->click();
        QVERIFY(noLocal->isVisible());
        QVERIFY(f.app->pictureSelector().upload);
        upload->click();
        QVERIFY(!noLocal->isVisible());

        // Nothing cut yet: "Make" says so and writes nothing.
        child<QLineEdit>(dialog, "outputField")->setText(QString::fromStdString(f.root + "x.bmp"));
        f.app->pictureSelector().output = f.root + "x.bmp";
        QString said;
        const auto answering = acceptMessageBox(said);
        child<QPushButton>(dialog, "makeButton")->click();
        QVERIFY(said.contains("To picture"));
        QVERIFY(!QFile::exists(QString::fromStdString(f.root + "x.bmp")));
    }

    void clipboardPictureIsSelectedCutAndMade() {
        GuiFixture f;
        f.app->mainWindow().button("fromClipboardButton")->click();
        QWidget* dialog = f.app->ui().window(Window::PictureSelector);

        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 30));
        QGuiApplication::clipboard()->setImage(picture);
        child<QPushButton>(dialog, "loadClipboardButton")->click();
        auto* image = child<QWidget>(dialog, "selectionImage");
        QVERIFY(image->isVisible());
        QCOMPARE(image->size(), QSize(60, 40));
        QCOMPARE(image->cursor().shape(), Qt::CrossCursor);

        // Drawn up and to the left, normalised on release.
        mouse(image, QEvent::MouseMove, {50, 30}, Qt::NoButton, Qt::NoButton);
        mouse(image, QEvent::MouseButtonPress, {50, 30}, Qt::LeftButton, Qt::LeftButton);
        mouse(image, QEvent::MouseMove, {10, 20}, Qt::NoButton, Qt::LeftButton);
        mouse(image, QEvent::MouseButtonRelease, {10, 20}, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(child<QLabel>(dialog, "xValue")->text(), QString("41"));
        QCOMPARE(child<QLabel>(dialog, "yValue")->text(), QString("11"));
        // Over the inside the pointer offers to move the selection.
        mouse(image, QEvent::MouseMove, {30, 25}, Qt::NoButton, Qt::NoButton);
        QCOMPARE(image->cursor().shape(), Qt::PointingHandCursor);
        // The frame is drawn into the picture shown.
        QCOMPARE(image->grab().toImage().pixelColor(10, 20) != QColor(10, 200, 30), true);

        child<QPushButton>(dialog, "toPictureButton")->click();
        auto* result = child<QLabel>(dialog, "resultImage");
        QVERIFY(result->isVisible());
        QVERIFY(!image->isVisible());
        QCOMPARE(result->pixmap().size(), QSize(41, 11));
        QCOMPARE(result->pixmap().toImage().pixelColor(0, 0), QColor(10, 200, 30));
        auto* switchMain = child<QPushButton>(dialog, "switchMainButton");
        QCOMPARE(switchMain->text(), QString("Show main"));
        switchMain->click();
        QCOMPARE(switchMain->text(), QString("Hide main"));
        QVERIFY(image->isVisible());
        QVERIFY(!result->isVisible());

        auto* output = child<QLineEdit>(dialog, "outputField");
        output->setFocus();
        QTest::keyClicks(output, QString::fromStdString(f.root + "cut.bmp"));
        QString said;
        const auto answering = acceptMessageBox(said);
        child<QPushButton>(dialog, "makeButton")->click();
        QCOMPARE(said, QString("done"));
        QVERIFY(!QFile::exists(QString::fromStdString(f.root + "cut.bmp")));
        QImage made(QString::fromStdString(f.root + "cut.jpg"));
        QCOMPARE(made.size(), QSize(41, 11));
        const auto entries = ambrel::storage::readListFile(f.folder + "listing/default.fifi");
        QCOMPARE(entries.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(entries[0].path),
                 QString::fromStdString(f.root + "cut.jpg"));
    }
};

QTEST_MAIN(PictureSelectorTest)
#include "pictureselector_test.moc"
