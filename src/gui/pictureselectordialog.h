#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>
#include <functional>

#include "core/app/app.h"
#include "core/app/pictureselector.h"
#include "core/platform/pictureclipboard.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace ambrel::gui {

// The selection control (TSImage) on screen: paints the control's picture with its frame and
// hands the mouse to the selector; the pointer takes the shape the control asks for.
class SelectionImageWidget final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelectionImageWidget)

public:
    explicit SelectionImageWidget(app::PictureSelector& selector, QWidget* parent = nullptr);
    // Takes the control's picture and cursor again.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    app::PictureSelector& m_selector;
    QImage m_image;
};

// "Picture selector": loads a picture, cuts a part of it and makes a file of that part. Its
// state is the core selector's; this window binds the widgets to it.
class PictureSelectorDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PictureSelectorDialog)

public:
    // focusedRow gives the picture list's keyboard focus row (-1 for none).
    PictureSelectorDialog(app::Tmyambrel& app, app::PictureSelector& selector,
                          std::function<int()> focusedRow, QWidget* parent = nullptr);
    ~PictureSelectorDialog() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();

    app::Tmyambrel& m_app;
    app::PictureSelector& m_selector;
    SelectionImageWidget* m_image;
    QLabel* m_result;
    QStackedWidget* m_stack;
    QLabel* m_x;
    QLabel* m_y;
    QPushButton* m_switch;
    QLineEdit* m_output;
    QCheckBox* m_toJpg;
    QCheckBox* m_upload;
    QCheckBox* m_noLocal;
    int m_shownCut = 0;
};

// The desktop clipboard's bitmap through Qt.
class QtPictureClipboard final : public platform::PictureClipboard {
public:
    std::optional<platform::ClipboardBitmap> bitmap() const override;
};

// The picture as Qt shows it (a copy of its pixels).
QImage toQImage(const imaging::Picture& picture);

}  // namespace ambrel::gui
