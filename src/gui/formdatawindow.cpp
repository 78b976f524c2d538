#include "gui/formdatawindow.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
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

QGroupBox* group(const QString& caption, const QString& name) {
    auto* box = new QGroupBox(caption);
    box->setObjectName(name);
    return box;
}

}  // namespace

FormDataWindow::FormDataWindow(app::FormDataDialog& dialog, app::Tmyambrel& app, QWidget* parent)
    : QDialog(parent), m_dialog(dialog), m_app(app) {
    const bool adding = dialog.kind() == servers::FormDialogKind::Add;
    setObjectName(adding ? "getFormDataWindow" : "editFormDataWindow");
    setModal(false);

    using D = servers::HtmlDefinition;
    m_name = new QLineEdit;
    m_name->setObjectName("nameField");
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_dialog.setName(ss(text));
        setWindowTitle(qs(m_dialog.caption()));
    });

    auto* top = new QFormLayout;
    top->addRow(label("Name", "nameLabel"), m_name);
    top->addRow(label("Link basis", "burlLabel"), field("burlField", &D::burl));

    auto* analysis = group("Try automatic analysis", "analysisGroup");
    auto* analysisRow = new QHBoxLayout(analysis);
    analysisRow->addWidget(field("analyzeurlField", &D::analyzeurl), 1);
    auto* analyze = button("Analyze", "analyzeButton");
    connect(analyze, &QPushButton::clicked, this,
            [this] { m_app.runCommand([this] { m_dialog.analyze(); }); });
    analysisRow->addWidget(analyze);

    auto* post = new QFormLayout;
    post->addRow(label("POST url:", "urlLabel"), field("urlField", &D::url));
    post->addRow(label("Name where the value is the picture", "pictureLabel"),
                 field("pictureField", &D::pictureField));

    m_rows = new QTableWidget(0, 2);
    m_rows->setObjectName("fieldsTable");
    m_rows->setHorizontalHeaderLabels({"Name", "Value"});
    m_rows->horizontalHeader()->setStretchLastSection(true);
    m_rows->verticalHeader()->setVisible(false);
    m_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rows->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_rows, &QTableWidget::cellChanged, this, &FormDataWindow::cellEdited);
    connect(m_rows, &QTableWidget::cellClicked, this,
            [this](int row, int) { m_dialog.clickRow(row); });
    auto* add = button("Add", "addRowButton");
    connect(add, &QPushButton::clicked, this, [this] { m_dialog.addRow(); });
    auto* remove = button("Remove", "removeRowButton");
    connect(remove, &QPushButton::clicked, this,
            [this] { m_dialog.removeRow(m_rows->currentRow()); });
    auto* rowButtons = new QVBoxLayout;
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch();
    auto* rowsLayout = new QHBoxLayout;
    rowsLayout->addWidget(m_rows, 1);
    rowsLayout->addLayout(rowButtons);

    auto* cut = group("Remove from the string", "cuturlGroup");
    auto* cutLayout = new QVBoxLayout(cut);
    cutLayout->addWidget(field("cuturlField", &D::cuturl));

    auto* parse = group("Parse strings (what will be cut in the result page of the post request)",
                        "parseGroup");
    auto* parseLayout = new QFormLayout(parse);
    parseLayout->addRow(label("Beginning", "beginpostLabel"),
                        field("beginpostField", &D::beginpost));
    parseLayout->addRow(label("End", "endpostLabel"), field("endpostField", &D::endpost));

    auto* test = button("Test", "testButton");
    test->setToolTip("Sends a small picture with these settings and shows the link it would add");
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
    layout->addLayout(top);
    layout->addWidget(analysis);
    layout->addLayout(post);
    layout->addLayout(rowsLayout, 1);
    layout->addWidget(cut);
    layout->addWidget(parse);
    layout->addLayout(buttons);
    resize(560, 620);

    m_dialog.setChangeListener([this] {
        // A refused name comes back while its cell is still being committed; the table is
        // rebuilt once that is over.
        if (m_inCellEdit) {
            QTimer::singleShot(0, this, [this] { showState(); });
        } else {
            showState();
        }
    });
    showState();
}

FormDataWindow::~FormDataWindow() {
    m_dialog.setChangeListener({});
}

QLineEdit* FormDataWindow::field(const QString& name,
                                 std::string servers::HtmlDefinition::*member) {
    QLineEdit* edit = boundTextField(this, m_dialog.values(), name, member);
    m_fields.emplace_back(edit, member);
    if (member == &servers::HtmlDefinition::pictureField) {
        // The picture row is marked as the person types its name.
        connect(edit, &QLineEdit::textEdited, this, [this] { showRows(); });
    }
    return edit;
}

void FormDataWindow::cellEdited(int row, int column) {
    const QTableWidgetItem* item = m_rows->item(row, column);
    if (item == nullptr) {
        return;
    }
    m_inCellEdit = true;
    if (column == 0) {
        if (!m_dialog.setRowName(row, ss(item->text()))) {
            QTimer::singleShot(0, this, [this] { showRows(); });
        }
    } else {
        m_dialog.setRowValue(row, ss(item->text()));
    }
    m_inCellEdit = false;
    showRows();
}

void FormDataWindow::showState() {
    setWindowTitle(qs(m_dialog.caption()));
    m_name->setText(qs(m_dialog.name()));
    for (const auto& [edit, member] : m_fields) {
        edit->setText(qs(m_dialog.values().*member));
    }
    showRows();
}

void FormDataWindow::showRows() {
    if (m_inCellEdit) {
        return;
    }
    const QSignalBlocker quiet(m_rows);
    const auto& rows = m_dialog.rows();
    const int current = m_rows->currentRow();
    m_rows->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const bool picture = m_dialog.isPictureRow(r);
        const std::string* texts[] = {&rows[static_cast<std::size_t>(r)].name,
                                      &rows[static_cast<std::size_t>(r)].value};
        for (int c = 0; c < 2; ++c) {
            QTableWidgetItem* item = m_rows->item(r, c);
            if (item == nullptr) {
                item = new QTableWidgetItem;
                m_rows->setItem(r, c, item);
            }
            item->setText(qs(*texts[c]));
            QFont font = item->font();
            font.setBold(picture);
            item->setFont(font);
        }
    }
    if (current >= 0 && current < m_rows->rowCount()) {
        m_rows->setCurrentCell(current, 0);
    }
}

}  // namespace ambrel::gui
