#include "gui/avitogifdialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gui/qtui.h"

namespace ambrel::gui {
namespace {

QPushButton* button(const char* objectName, const char* caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    return b;
}

// A group box around a line edit bound to a field of the form, with an optional button.
QGroupBox* fieldGroup(const char* title, QLineEdit* field, QPushButton* extra = nullptr) {
    auto* group = new QGroupBox(title);
    auto* layout = new QHBoxLayout(group);
    layout->addWidget(field, 1);
    if (extra != nullptr) {
        extra->setFixedWidth(32);
        layout->addWidget(extra);
    }
    return group;
}

QLineEdit* lineEdit(const char* objectName, std::string& field, QObject* context) {
    auto* edit = new QLineEdit(qs(field));
    edit->setObjectName(objectName);
    QObject::connect(edit, &QLineEdit::textChanged, context,
                     [&field](const QString& t) { field = ss(t); });
    return edit;
}

}  // namespace

AviToGifDialog::AviToGifDialog(app::Tmyambrel& app, app::AviToGif& tool, QWidget* parent)
    : QDialog(parent), m_app(app), m_tool(tool) {
    setObjectName("aviToGifDialog");
    setWindowTitle(QString::fromUtf8(platform::windowCaption(platform::Window::AviToGif)));
    setModal(false);
    app::AviToGifForm& form = m_tool.form();

    m_input = lineEdit("inputField", form.input, this);
    auto* inputBrowse = button("inputBrowseButton", "...");
    connect(inputBrowse, &QPushButton::clicked, this,
            [this] { m_app.runCommand([this] { m_tool.chooseInput(); }); });
    m_output = lineEdit("outputField", form.output, this);
    auto* outputBrowse = button("outputBrowseButton", "...");
    connect(outputBrowse, &QPushButton::clicked, this,
            [this] { m_app.runCommand([this] { m_tool.chooseOutput(); }); });
    m_milliseconds = lineEdit("millisecondsField", form.milliseconds, this);
    m_step = lineEdit("stepField", form.step, this);

    m_addToList = new QCheckBox("Add to list");
    m_addToList->setObjectName("addToListCheck");
    connect(m_addToList, &QCheckBox::toggled, this, [&form](bool on) { form.addToList = on; });
    m_upload = new QCheckBox("Upload");
    m_upload->setObjectName("uploadCheck");
    connect(m_upload, &QCheckBox::toggled, this, [this](bool on) { m_tool.setUpload(on); });
    m_noLocalFile = new QCheckBox("No local file");
    m_noLocalFile->setObjectName("noLocalFileCheck");
    connect(m_noLocalFile, &QCheckBox::toggled, this, [&form](bool on) { form.noLocalFile = on; });

    auto* make = button("makeButton", "Make");
    connect(make, &QPushButton::clicked, this, [this, make] {
        make->setEnabled(false);
        m_app.runCommand([this] { m_tool.make(); });
        make->setEnabled(true);
    });
    auto* cancel = button("cancelButton", "Cancel");
    connect(cancel, &QPushButton::clicked, this, [this] { m_tool.cancel(); });
    auto* help = button("helpButton", "help");
    connect(help, &QPushButton::clicked, this,
            [this] { m_app.runCommand([this] { m_tool.help(); }); });

    auto* numbers = new QHBoxLayout;
    numbers->addWidget(fieldGroup("Milliseconds Per Frame", m_milliseconds));
    numbers->addWidget(fieldGroup("Step", m_step));
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_addToList);
    checks->addWidget(m_upload);
    checks->addWidget(m_noLocalFile);
    checks->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(make);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fieldGroup("Input", m_input, inputBrowse));
    layout->addWidget(fieldGroup("Output", m_output, outputBrowse));
    layout->addLayout(numbers);
    layout->addLayout(checks);
    layout->addLayout(buttons);
    resize(420, sizeHint().height());

    m_tool.onFormChanged = [this] { takeForm(); };
    takeForm();
}

AviToGifDialog::~AviToGifDialog() {
    m_tool.onFormChanged = nullptr;
}

void AviToGifDialog::takeForm() {
    const app::AviToGifForm& form = m_tool.form();
    auto setText = [](QLineEdit* edit, const std::string& text) {
        if (edit->text() != qs(text)) {
            edit->setText(qs(text));
        }
    };
    setText(m_input, form.input);
    setText(m_output, form.output);
    setText(m_milliseconds, form.milliseconds);
    setText(m_step, form.step);
    const QSignalBlocker a(m_addToList);
    const QSignalBlocker u(m_upload);
    const QSignalBlocker n(m_noLocalFile);
    m_addToList->setChecked(form.addToList);
    m_upload->setChecked(form.upload);
    m_noLocalFile->setChecked(form.noLocalFile);
    // "No local file" is offered only while "Upload" is on.
    m_noLocalFile->setVisible(form.upload);
}

}  // namespace ambrel::gui
