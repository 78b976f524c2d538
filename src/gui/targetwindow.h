#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/app/s3bucketdialog.h"
#include "core/app/sftpserverdialog.h"
#include "gui/binding.h"
#include "gui/qtui.h"

class QFormLayout;

namespace ambrel::gui {

// The window of a target dialog whose fields are one form: a name, the kind's fields, then
// "Test", "help", "Ok" and "Cancel". Each field edits the dialog's values as typed.
class TargetWindow : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TargetWindow)

public:
    ~TargetWindow() override;

protected:
    TargetWindow(app::TargetDialog& dialog, app::Tmyambrel& app, const QString& objectName,
                 QWidget* parent);

    template <typename Values>
    QLineEdit* addField(const QString& label, const QString& name, Values& values,
                        std::string Values::*member, bool secret = false) {
        QLineEdit* edit = boundTextField(this, values, name, member);
        if (secret) {
            edit->setEchoMode(QLineEdit::Password);
        }
        m_refresh.emplace_back([edit, &values, member] { edit->setText(qs(values.*member)); });
        addRow(label, edit);
        return edit;
    }
    template <typename Values>
    void addCheck(const QString& caption, const QString& name, Values& values,
                  bool Values::*member) {
        QCheckBox* box = boundCheckBox(this, values, caption, name, member);
        m_refresh.emplace_back([box, &values, member] { box->setChecked(values.*member); });
        addRow({}, box);
    }
    void addRow(const QString& label, QWidget* field);
    // How a field of the kind's own shows the value core holds.
    void addRefresh(std::function<void()> refresh) { m_refresh.push_back(std::move(refresh)); }
    // After the fields: the buttons, and the fields shown as core holds them.
    void finish();
    void showState();

    app::Tmyambrel& m_app;

private:
    app::TargetDialog& m_dialog;
    QFormLayout* m_form = nullptr;
    QLineEdit* m_name = nullptr;
    std::vector<std::function<void()>> m_refresh;
};

// "Add SFTP server" / "Edit SFTP server".
class SftpServerWindow final : public TargetWindow {
public:
    SftpServerWindow(app::SftpServerDialog& dialog, app::Tmyambrel& app, QWidget* parent = nullptr);
};

// "Add S3 bucket" / "Edit S3 bucket".
class S3BucketWindow final : public TargetWindow {
public:
    S3BucketWindow(app::S3BucketDialog& dialog, app::Tmyambrel& app, QWidget* parent = nullptr);
};

}  // namespace ambrel::gui
