#include "gui/sweepwindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/qtui.h"

namespace ambrel::gui {

namespace {

QLabel* countLabel(const char* objectName) {
    auto* label = new QLabel("0");
    label->setObjectName(objectName);
    label->setMinimumWidth(48);
    return label;
}

}  // namespace

SweepWindow::SweepWindow(app::LinkSweep& sweep, app::Tmyambrel& app, QWidget* parent)
    : QDialog(parent), m_sweep(sweep), m_app(app) {
    setObjectName("sweepWindow");
    setWindowTitle("Sweep");
    setModal(false);

    m_group = new QLabel;
    m_group->setObjectName("sweepGroupLabel");
    m_bar = new QProgressBar;
    m_bar->setObjectName("sweepProgress");
    m_done = countLabel("doneCount");
    m_live = countLabel("liveCount");
    m_dead = countLabel("deadCount");
    m_disguised = countLabel("disguisedCount");
    m_unreachable = countLabel("unreachableCount");
    auto* counts = new QGridLayout;
    int column = 0;
    for (const auto& [caption, label] :
         {std::pair{"Done", m_done}, std::pair{"Live", m_live}, std::pair{"Dead", m_dead},
          std::pair{"Disguised", m_disguised}, std::pair{"Unreachable", m_unreachable}}) {
        counts->addWidget(new QLabel(caption), 0, column);
        counts->addWidget(label, 1, column);
        ++column;
    }

    m_results = new QTreeWidget;
    m_results->setObjectName("sweepResults");
    m_results->setRootIsDecorated(false);
    m_results->setUniformRowHeights(true);
    m_results->setHeaderLabels({"Entry", "Verdict", "Why"});
    m_results->header()->resizeSection(0, 320);
    m_results->header()->resizeSection(1, 100);

    m_stop = new QPushButton("Stop");
    m_stop->setObjectName("sweepStopButton");
    m_stop->setAutoDefault(false);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_sweep.stop(); });
    m_remove = new QPushButton("Remove these");
    m_remove->setObjectName("removeTheseButton");
    m_remove->setToolTip(
        "Remove the dead, placeholder and not-a-picture entries from the list; "
        "unreachable ones stay");
    m_remove->setAutoDefault(false);
    connect(m_remove, &QPushButton::clicked, this,
            [this] { m_app.runCommand([this] { m_sweep.removeGone(); }); });
    auto* close = new QPushButton("Close");
    close->setObjectName("sweepCloseButton");
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::hide);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_stop);
    buttons->addStretch();
    buttons->addWidget(m_remove);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_group);
    layout->addWidget(m_bar);
    layout->addLayout(counts);
    layout->addWidget(m_results, 1);
    layout->addLayout(buttons);
    resize(640, 420);

    m_sweep.onChanged = [this] { takeState(); };
    takeState();
}

SweepWindow::~SweepWindow() {
    m_sweep.onChanged = nullptr;
    m_sweep.stop();
}

void SweepWindow::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        m_sweep.stop();
    }
    QDialog::hideEvent(event);
}

void SweepWindow::sweepShownList() {
    show();
    raise();
    activateWindow();
    if (m_sweep.running()) {
        return;
    }
    m_results->clear();
    m_shownRows = 0;
    m_sweep.run();
}

void SweepWindow::takeState() {
    const transfer::SweepCounts c = m_sweep.counts();
    m_group->setText(m_sweep.group().empty() ? QString() : "Group: " + qs(m_sweep.group()));
    m_bar->setRange(0, std::max(1, m_sweep.total()));
    m_bar->setValue(m_sweep.total() == 0 ? 0 : c.done);
    m_done->setText(QString::number(c.done) + " / " + QString::number(m_sweep.total()));
    m_live->setText(QString::number(c.live));
    m_dead->setText(QString::number(c.dead));
    m_disguised->setText(QString::number(c.disguised));
    m_unreachable->setText(QString::number(c.unreachable));
    const std::vector<app::LinkSweep::Row>& rows = m_sweep.rows();
    if (rows.size() < m_shownRows) {
        // "Remove these" took rows away: show what is left.
        m_results->clear();
        m_shownRows = 0;
    }
    for (; m_shownRows < rows.size(); ++m_shownRows) {
        const app::LinkSweep::Row& r = rows[m_shownRows];
        auto* item = new QTreeWidgetItem(
            {qs(r.entry.path), QString::fromUtf8(transfer::verdictName(r.verdict)), qs(r.why)});
        item->setToolTip(0, qs(r.entry.name));
        m_results->addTopLevelItem(item);
    }
    m_stop->setEnabled(m_sweep.running());
    m_remove->setEnabled(!m_sweep.running() && m_sweep.removable() > 0);
}

}  // namespace ambrel::gui
