#pragma once

#include <QDialog>

#include "core/app/app.h"
#include "core/app/avitogif.h"

class QCheckBox;
class QLineEdit;

namespace ambrel::gui {

// "Avi to gif": the input video, the output GIF, the delay and step fields and the three
// choices, bound to the core window; "Make" runs the conversion, the window staying live.
class AviToGifDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AviToGifDialog)

public:
    AviToGifDialog(app::Tmyambrel& app, app::AviToGif& tool, QWidget* parent = nullptr);
    ~AviToGifDialog() override;

private:
    // Shows the core form's values.
    void takeForm();

    app::Tmyambrel& m_app;
    app::AviToGif& m_tool;
    QLineEdit* m_input = nullptr;
    QLineEdit* m_output = nullptr;
    QLineEdit* m_milliseconds = nullptr;
    QLineEdit* m_step = nullptr;
    QCheckBox* m_addToList = nullptr;
    QCheckBox* m_upload = nullptr;
    QCheckBox* m_noLocalFile = nullptr;
};

}  // namespace ambrel::gui
