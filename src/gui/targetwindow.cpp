#include "gui/targetwindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ambrel::gui {

namespace {

QPushButton* button(const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

TargetWindow::TargetWindow(app::TargetDialog& dialog, app::Tmyambrel& app,
                           const QString& objectName, QWidget* parent)
    : QDialog(parent), m_app(app), m_dialog(dialog) {
    setObjectName(objectName);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    layout->addLayout(m_form);
    m_name = new QLineEdit;
    m_name->setObjectName("nameField");
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_dialog.setName(ss(text)); });
    addRow("Name", m_name);
}

TargetWindow::~TargetWindow() {
    m_dialog.setChangeListener({});
}

void TargetWindow::addRow(const QString& label, QWidget* field) {
    if (label.isEmpty()) {
        m_form->addRow(field);
    } else {
        m_form->addRow(label, field);
    }
}

void TargetWindow::finish() {
    auto* test = button("Test", "testButton");
    connect(test, &QPushButton::clicked, this,
            [this] { m_app.runCommand([this] { m_dialog.test(); }); });
    auto* help = button("help", "helpButton");
    connect(help, &QPushButton::clicked, this,
            [this] { m_app.runCommand([this] { m_dialog.help(); }); });
    auto* ok = button("Ok", "okButton");
    connect(ok, &QPushButton::clicked, this,
            [this] { m_app.runCommand([this] { m_dialog.ok(); }); });
    auto* cancel = button("Cancel", "cancelButton");
    connect(cancel, &QPushButton::clicked, this, [this] { m_dialog.cancel(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(test);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    qobject_cast<QVBoxLayout*>(layout())->addLayout(buttons);

    m_dialog.setChangeListener([this] { showState(); });
    showState();
}

void TargetWindow::showState() {
    setWindowTitle(qs(m_dialog.caption()));
    m_name->setText(qs(m_dialog.name()));
    for (const auto& refresh : m_refresh) {
        refresh();
    }
}

SftpServerWindow::SftpServerWindow(app::SftpServerDialog& dialog, app::Tmyambrel& app,
                                   QWidget* parent)
    : TargetWindow(dialog, app, "sftpServerWindow", parent) {
    using D = servers::SftpDefinition;
    D& v = dialog.values();
    addField("Root url for your files", "urlField", v, &D::url);
    addField("Host", "hostField", v, &D::host);
    addField("Port", "portField", v, &D::port);
    addField("Login", "loginField", v, &D::login);

    auto* keyRow = new QWidget;
    auto* keyLayout = new QHBoxLayout(keyRow);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* key = boundTextField(this, v, "keyField", &D::keyFile);
    keyLayout->addWidget(key, 1);
    auto* browse = button("Browse", "keyBrowseButton");
    connect(browse, &QPushButton::clicked, this, [this, &dialog] {
        m_app.runCommand([&dialog] { dialog.chooseKeyFile(); });
        showState();
    });
    keyLayout->addWidget(browse);
    addRow("Key file", keyRow);
    addRefresh([key, &v] { key->setText(qs(v.keyFile)); });

    addField("Password or passphrase", "secretField", v, &D::secret, true);
    addField("Upload directory", "dirField", v, &D::dir);
    finish();
}

S3BucketWindow::S3BucketWindow(app::S3BucketDialog& dialog, app::Tmyambrel& app, QWidget* parent)
    : TargetWindow(dialog, app, "s3BucketWindow", parent) {
    using D = servers::S3Definition;
    D& v = dialog.values();
    addField("Endpoint", "endpointField", v, &D::endpoint);
    addField("Region", "regionField", v, &D::region);
    addField("Bucket", "bucketField", v, &D::bucket);
    addField("Prefix", "prefixField", v, &D::prefix);
    addField("Access key", "accessKeyField", v, &D::accessKey);
    addField("Secret", "secretField", v, &D::secret, true);
    addCheck("Path-style addressing", "pathStyleBox", v, &D::pathStyle);
    addField("Public link root", "linkRootField", v, &D::linkRoot);
    addField("ACL", "aclField", v, &D::acl);
    finish();
}

}  // namespace ambrel::gui
