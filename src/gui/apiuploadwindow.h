#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/app/apiuploaddialog.h"
#include "core/app/app.h"

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace ambrel::gui {

// "Add API upload" and its edit twin: the same fields over the core dialog state of either
// kind.
class ApiUploadWindow final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApiUploadWindow)

public:
    ApiUploadWindow(app::ApiUploadDialog& dialog, app::Tmyambrel& app, QWidget* parent = nullptr);
    ~ApiUploadWindow() override;

private:
    using Rows = app::ApiUploadDialog::Rows;

    QLineEdit* field(const QString& name, std::string servers::ApiDefinition::*member);
    QComboBox* choice(const QString& name, const QStringList& items,
                      std::string servers::ApiDefinition::*member);
    QWidget* rowsEditor(Rows which, const QString& name);
    void showState();
    void showRows(Rows which);

    app::ApiUploadDialog& m_dialog;
    app::Tmyambrel& m_app;
    QLineEdit* m_name = nullptr;
    QComboBox* m_body = nullptr;
    std::array<QTableWidget*, 3> m_tables{};
    std::vector<std::pair<QLineEdit*, std::string servers::ApiDefinition::*>> m_fields;
    std::vector<std::pair<QComboBox*, std::string servers::ApiDefinition::*>> m_choices;
};

}  // namespace ambrel::gui
