#pragma once

#include <QDialog>
#include <string>
#include <utility>
#include <vector>

#include "core/app/app.h"
#include "core/app/formdatadialog.h"

class QLineEdit;
class QTableWidget;

namespace ambrel::gui {

// "Get datas from a form to add pictures (advanced users)" (TForm16) and "Edit datas from a
// form to add pictures (advanced users)" (TForm17): the same fields over the core dialog
// state of either kind.
class FormDataWindow final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormDataWindow)

public:
    FormDataWindow(app::FormDataDialog& dialog, app::Tmyambrel& app, QWidget* parent = nullptr);
    ~FormDataWindow() override;

private:
    QLineEdit* field(const QString& name, std::string servers::HtmlDefinition::*member);
    void cellEdited(int row, int column);
    void showState();
    void showRows();

    app::FormDataDialog& m_dialog;
    app::Tmyambrel& m_app;
    QLineEdit* m_name = nullptr;
    QTableWidget* m_rows = nullptr;
    bool m_inCellEdit = false;
    std::vector<std::pair<QLineEdit*, std::string servers::HtmlDefinition::*>> m_fields;
};

}  // namespace ambrel::gui
