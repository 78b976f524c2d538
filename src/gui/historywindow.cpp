#include "gui/historywindow.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>
#include <array>

#include "gui/qtui.h"

namespace ambrel::gui {

// The rows of the core state, read as they are; reset whenever the state reads them again.
class HistoryTableModel final : public QAbstractTableModel {
public:
    HistoryTableModel(const app::HistoryWindow& state, QObject* parent)
        : QAbstractTableModel(parent), m_state(state) {}

    void reset() {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_state.rows().size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(kHeaders.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < static_cast<int>(kHeaders.size())) {
            return QString::fromUtf8(kHeaders.at(static_cast<std::size_t>(section)));
        }
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount({})) {
            return {};
        }
        const history::Record& r = m_state.rows().at(static_cast<std::size_t>(index.row()));
        if (role == Qt::ToolTipRole) {
            // The whole upload, for a row whose columns are cut short.
            QString tip = qs(r.link) + "\n" + qs(r.source) + "\n" + qs(r.time);
            if (!r.thumbnail.empty()) {
                tip += "\nThumbnail: " + qs(r.thumbnail);
            }
            return tip;
        }
        if (role != Qt::DisplayRole) {
            return {};
        }
        switch (index.column()) {
            case 0: {
                // Kept in UTC; shown in the person's own time.
                const QDateTime utc = QDateTime::fromString(qs(r.time), Qt::ISODate);
                return utc.isValid() ? utc.toLocalTime().toString("yyyy-MM-dd HH:mm:ss")
                                     : qs(r.time);
            }
            case 1:
                return qs(r.target);
            case 2:
                return qs(r.kind);
            case 3:
                return qs(r.link);
            default:
                return qs(r.source);
        }
    }

private:
    static constexpr std::array<const char*, 5> kHeaders = {"Time", "Target", "Kind", "Link",
                                                            "Source"};
    const app::HistoryWindow& m_state;
};

namespace {

QPushButton* button(const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(caption));
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

HistoryWindow::HistoryWindow(app::HistoryWindow& state, app::Tmyambrel& app, QWidget* parent)
    : QDialog(parent), m_state(state), m_app(app) {
    setObjectName("historyWindow");
    setWindowTitle(QString::fromUtf8(app::HistoryWindow::kCaption));
    setModal(false);

    m_search = new QLineEdit;
    m_search->setObjectName("searchField");
    m_search->setPlaceholderText("Search");
    m_search->setClearButtonEnabled(true);
    m_search->setToolTip("A piece of the file, target, remote name or link");
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_taking) {
            run([this, text] { m_state.setQuery(ss(text)); });
        }
    });
    m_targets = new QComboBox;
    m_targets->setObjectName("targetCombo");
    m_targets->setToolTip("Show the uploads to one target");
    connect(m_targets, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_taking) {
            const std::string target = index <= 0 ? std::string() : ss(m_targets->itemText(index));
            run([this, target] { m_state.setTarget(target); });
        }
    });

    m_model = new HistoryTableModel(m_state, this);
    m_table = new QTableView;
    m_table->setObjectName("historyTable");
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // One line of text a row: a long history fits more on the screen.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 140);
    m_table->setColumnWidth(1, 100);
    m_table->setColumnWidth(2, 45);
    m_table->setColumnWidth(3, 300);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryWindow::selectionToCore);
    connect(m_table, &QTableView::doubleClicked, this,
            [this] { m_app.runCommand([this] { m_state.open(); }); });

    m_count = new QLabel;
    m_count->setObjectName("countLabel");

    QPushButton* copy = button("Copy", "copyButton");
    copy->setToolTip("Copy the selected links");
    connect(copy, &QPushButton::clicked, this,
            [this] { m_app.runCommand([this] { m_state.copy(linkexport::LinkForm::Url); }); });
    QPushButton* copyAs = button("Copy as\xE2\x80\xA6", "copyAsButton");
    copyAs->setToolTip("Copy the selected links as HTML, BBCode, Markdown…");
    m_copyAs = new QMenu(copyAs);
    m_copyAs->setObjectName("copyAsMenu");
    connect(m_copyAs, &QMenu::aboutToShow, this, &HistoryWindow::fillCopyAsMenu);
    copyAs->setMenu(m_copyAs);
    QPushButton* open = button("Open", "openButton");
    open->setToolTip("Open the link in the web browser");
    connect(open, &QPushButton::clicked, this,
            [this] { m_app.runCommand([this] { m_state.open(); }); });
    QPushButton* forget = button("Forget", "forgetButton");
    forget->setToolTip("Remove the selected uploads from the history");
    connect(forget, &QPushButton::clicked, this, [this] { run([this] { m_state.forget(); }); });
    m_selectionButtons = {copy, copyAs, open, forget};
    QPushButton* help = button("help", "helpButton");
    connect(help, &QPushButton::clicked, this,
            [this] { m_app.runCommand([this] { m_state.help(); }); });
    QPushButton* close = button("Close", "closeButton");
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* filters = new QHBoxLayout;
    filters->addWidget(m_search, 1);
    filters->addWidget(m_targets);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : m_selectionButtons) {
        buttons->addWidget(b);
    }
    buttons->addWidget(m_count, 1, Qt::AlignCenter);
    buttons->addWidget(help);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(820, 460);
    takeState();
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::present() {
    if (isVisible()) {
        run([this] { m_state.refresh(); });
    }
    show();
    raise();
    activateWindow();
}

void HistoryWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        run([this] { m_state.refresh(); });
    }
}

void HistoryWindow::run(const std::function<void()>& change) {
    m_app.runCommand(change);
    takeState();
}

void HistoryWindow::takeState() {
    m_taking = true;
    {
        const QSignalBlocker blockTargets(m_targets);
        m_targets->clear();
        m_targets->addItem("All targets");
        for (const std::string& target : m_state.targets()) {
            m_targets->addItem(qs(target));
            if (target == m_state.target()) {
                m_targets->setCurrentIndex(m_targets->count() - 1);
            }
        }
    }
    if (ss(m_search->text()) != m_state.query()) {
        m_search->setText(qs(m_state.query()));
    }
    m_model->reset();
    const std::size_t rows = m_state.rows().size();
    m_count->setText(rows == 1 ? QStringLiteral("1 upload")
                               : QString::number(static_cast<qulonglong>(rows)) + " uploads");
    m_taking = false;
    selectionToCore();
}

void HistoryWindow::selectionToCore() {
    std::vector<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    m_state.setSelection(std::move(rows));
    for (QPushButton* b : m_selectionButtons) {
        b->setEnabled(!m_state.selection().empty());
    }
}

void HistoryWindow::fillCopyAsMenu() {
    m_copyAs->clear();
    for (const auto& [caption, form] : m_state.copyForms()) {
        QAction* action = m_copyAs->addAction(qs(caption));
        action->setObjectName(qs("copyAs" + caption));
        connect(action, &QAction::triggered, this,
                [this, f = form] { m_app.runCommand([this, f] { m_state.copy(f); }); });
    }
}

}  // namespace ambrel::gui
