#include "gui/apiuploadwindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/binding.h"
#include "gui/qtui.h"

namespace ambrel::gui {

namespace {

QPushButton* button(const QString& caption, const QString& name) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLabel* label(const QString& text, const QString& name) {
    auto* l = new QLabel(text);
    l->setObjectName(name);
    return l;
}

std::size_t slot(app::ApiUploadDialog::Rows which) {
    return static_cast<std::size_t>(which);
}

}  // namespace

ApiUploadWindow::ApiUploadWindow(app::ApiUploadDialog& dialog, app::Tmyambrel& app, QWidget* parent)
    : QDialog(parent), m_dialog(dialog), m_app(app) {
    const bool adding = dialog.kind() == app::ApiUploadDialog::Kind::Add;
    setObjectName(adding ? "addApiUploadWindow" : "editApiUploadWindow");
    setModal(false);

    using D = servers::ApiDefinition;
    m_name = new QLineEdit;
    m_name->setObjectName("nameField");
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_dialog.setName(ss(text));
        setWindowTitle(qs(m_dialog.caption()));
    });
    const QStringList methods{"GET", "POST", "PUT", "PATCH", "DELETE"};

    auto* request = new QFormLayout;
    request->addRow(label("Name", "nameLabel"), m_name);
    auto* address = new QHBoxLayout;
    address->addWidget(choice("methodBox", methods, &D::requestMethod));
    address->addWidget(field("urlField", &D::requestUrl), 1);
    request->addRow(label("Request address", "urlLabel"), address);
    QStringList bodies;
    for (const servers::ApiBody body :
         {servers::ApiBody::MultipartFormData, servers::ApiBody::FormURLEncoded,
          servers::ApiBody::Json, servers::ApiBody::Binary, servers::ApiBody::None}) {
        bodies << qs(std::string(servers::apiBodyName(body)));
    }
    m_body = new QComboBox;
    m_body->setObjectName("bodyBox");
    m_body->addItems(bodies);
    connect(m_body, &QComboBox::activated, this, [this](int) {
        servers::apiBodyFromName(ss(m_body->currentText()), m_dialog.values().body);
    });
    request->addRow(label("Body", "bodyLabel"), m_body);
    request->addRow(label("File field", "fileFieldLabel"),
                    field("fileFieldField", &D::fileFormName));
    request->addRow(label("JSON body", "dataLabel"), field("dataField", &D::data));

    auto* lists = new QTabWidget;
    lists->setObjectName("rowLists");
    lists->addTab(rowsEditor(Rows::Headers, "headersTable"), "Headers");
    lists->addTab(rowsEditor(Rows::Arguments, "argumentsTable"), "Arguments");
    lists->addTab(rowsEditor(Rows::Parameters, "parametersTable"), "Parameters");

    auto* answer = new QFormLayout;
    answer->addRow(label("Link", "linkLabel"), field("linkField", &D::url));
    answer->addRow(label("Thumbnail", "thumbLabel"), field("thumbField", &D::thumbnailUrl));
    auto* deletion = new QHBoxLayout;
    deletion->addWidget(choice("deletionMethodBox", methods, &D::deletionMethod));
    deletion->addWidget(field("deletionField", &D::deletionUrl), 1);
    answer->addRow(label("Deletion", "deletionLabel"), deletion);
    answer->addRow(label("Error", "errorLabel"), field("errorField", &D::errorMessage));
    auto* hint = label(
        "In the answer fields, {json:data.link}, {xml:/a/b}, {regex:(.+)|1}, {response}, "
        "{header:Location} and {filename} stand for parts of the host's answer.",
        "templateHint");
    hint->setWordWrap(true);

    auto* test = button("Test", "testButton");
    test->setToolTip("Sends a picture you choose with these settings and shows its link");
    connect(test, &QPushButton::clicked, this,
            [this] { m_app.runCommand([this] { m_dialog.test(); }); });
    auto* ok = button("Ok", "okButton");
    connect(ok, &QPushButton::clicked, this,
            [this] { m_app.runCommand([this] { m_dialog.ok(); }); });
    auto* cancel = button("Cancel", "cancelButton");
    connect(cancel, &QPushButton::clicked, this, [this] { m_dialog.cancel(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(test);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(request);
    layout->addWidget(lists, 1);
    layout->addLayout(answer);
    layout->addWidget(hint);
    layout->addLayout(buttons);
    resize(600, 600);

    m_dialog.setChangeListener([this] { showState(); });
    showState();
}

ApiUploadWindow::~ApiUploadWindow() {
    m_dialog.setChangeListener({});
}

QLineEdit* ApiUploadWindow::field(const QString& name,
                                  std::string servers::ApiDefinition::*member) {
    QLineEdit* edit = boundTextField(this, m_dialog.values(), name, member);
    m_fields.emplace_back(edit, member);
    return edit;
}

QComboBox* ApiUploadWindow::choice(const QString& name, const QStringList& items,
                                   std::string servers::ApiDefinition::*member) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->addItems(items);
    connect(box, &QComboBox::activated, this,
            [this, box, member](int) { m_dialog.values().*member = ss(box->currentText()); });
    m_choices.emplace_back(box, member);
    return box;
}

QWidget* ApiUploadWindow::rowsEditor(Rows which, const QString& name) {
    auto* table = new QTableWidget(0, 2);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels({"Name", "Value"});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(table, &QTableWidget::cellChanged, this, [this, which, table](int row, int column) {
        const QTableWidgetItem* item = table->item(row, column);
        if (item == nullptr) {
            return;
        }
        if (column == 0) {
            m_dialog.setRowName(which, row, ss(item->text()));
        } else {
            m_dialog.setRowValue(which, row, ss(item->text()));
        }
    });
    m_tables.at(slot(which)) = table;

    auto* add = button("Add", name + "Add");
    connect(add, &QPushButton::clicked, this, [this, which, table] {
        m_dialog.addRow(which);
        table->setCurrentCell(table->rowCount() - 1, 0);
    });
    auto* remove = button("Remove", name + "Remove");
    connect(remove, &QPushButton::clicked, this,
            [this, which, table] { m_dialog.removeRow(which, table->currentRow()); });
    auto* rowButtons = new QVBoxLayout;
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch();

    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(table, 1);
    layout->addLayout(rowButtons);
    return page;
}

void ApiUploadWindow::showState() {
    setWindowTitle(qs(m_dialog.caption()));
    m_name->setText(qs(m_dialog.name()));
    for (const auto& [edit, member] : m_fields) {
        edit->setText(qs(m_dialog.values().*member));
    }
    for (const auto& [box, member] : m_choices) {
        box->setCurrentText(qs(m_dialog.values().*member));
    }
    m_body->setCurrentText(qs(std::string(servers::apiBodyName(m_dialog.values().body))));
    for (const Rows which : {Rows::Parameters, Rows::Headers, Rows::Arguments}) {
        showRows(which);
    }
}

void ApiUploadWindow::showRows(Rows which) {
    QTableWidget* table = m_tables.at(slot(which));
    const QSignalBlocker quiet(table);
    const servers::ApiPairs& rows = m_dialog.rows(which);
    const int current = table->currentRow();
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& [name, value] = rows[static_cast<std::size_t>(r)];
        int c = 0;
        for (const std::string* text : {&name, &value}) {
            QTableWidgetItem* item = table->item(r, c);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                table->setItem(r, c, item);
            }
            item->setText(qs(*text));
            ++c;
        }
    }
    if (current >= 0 && current < table->rowCount()) {
        table->setCurrentCell(current, 0);
    }
}

}  // namespace ambrel::gui
