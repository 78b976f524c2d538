#include "gui/pictureselectordialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstring>

#include "core/platform/ui.h"
#include "gui/qtui.h"

namespace ambrel::gui {
namespace {

Qt::CursorShape shapeOf(imaging::SelectionCursor cursor) {
    switch (cursor) {
        case imaging::SelectionCursor::CrossHair:
            return Qt::CrossCursor;
        case imaging::SelectionCursor::HandPoint:
            return Qt::PointingHandCursor;
        case imaging::SelectionCursor::SizeNWSE:
            return Qt::SizeFDiagCursor;
        case imaging::SelectionCursor::SizeNS:
            return Qt::SizeVerCursor;
        case imaging::SelectionCursor::SizeNESW:
            return Qt::SizeBDiagCursor;
        case imaging::SelectionCursor::SizeWE:
            return Qt::SizeHorCursor;
        case imaging::SelectionCursor::Hidden:
            return Qt::BlankCursor;
    }
    return Qt::ArrowCursor;
}

imaging::MouseButton buttonOf(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return imaging::MouseButton::Left;
        case Qt::RightButton:
            return imaging::MouseButton::Right;
        default:
            return imaging::MouseButton::Middle;
    }
}

QPushButton* button(const char* objectName, const char* caption, const char* hint = nullptr) {
    auto* b = new QPushButton(caption);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    if (hint != nullptr) {
        b->setToolTip(hint);
    }
    return b;
}

}  // namespace

QImage toQImage(const imaging::Picture& picture) {
    if (picture.empty()) {
        return {};
    }
    return QImage(picture.data(), picture.width(), picture.height(),
                  static_cast<qsizetype>(picture.stride()), QImage::Format_BGR888)
        .copy();
}

std::optional<platform::ClipboardBitmap> QtPictureClipboard::bitmap() const {
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull()) {
        return std::nullopt;
    }
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    platform::ClipboardBitmap bitmap{bgr.width(), bgr.height(), {}};
    const auto rowBytes = static_cast<std::size_t>(bgr.width()) * 3;
    bitmap.pixels.resize(rowBytes * static_cast<std::size_t>(bgr.height()));
    for (int y = 0; y < bgr.height(); ++y) {
        std::memcpy(bitmap.pixels.data() + rowBytes * static_cast<std::size_t>(y),
                    bgr.constScanLine(y), rowBytes);
    }
    return bitmap;
}

SelectionImageWidget::SelectionImageWidget(app::PictureSelector& selector, QWidget* parent)
    : QWidget(parent), m_selector(selector) {
    setObjectName("selectionImage");
    // Moves without a button pressed tell the control what is under the pointer.
    setMouseTracking(true);
}

void SelectionImageWidget::refresh() {
    const imaging::TSImage* control = m_selector.control();
    // A view of the control's own pixels, not a copy: the frame drawn into them shows at the
    // next paint. The selector reports every change, this included, so the view is taken
    // again before a control it points into goes away.
    m_image = QImage();
    if (control != nullptr && !control->displayed().empty()) {
        const imaging::Picture& shown = control->displayed();
        m_image = QImage(shown.data(), shown.width(), shown.height(),
                         static_cast<qsizetype>(shown.stride()), QImage::Format_BGR888);
    }
    setFixedSize(m_image.size());
    if (control != nullptr) {
        setCursor(shapeOf(control->cursor()));
    }
    update();
}

void SelectionImageWidget::paintEvent(QPaintEvent*) {
    if (!m_image.isNull()) {
        QPainter(this).drawImage(0, 0, m_image);
    }
}

void SelectionImageWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    m_selector.mouseDown(buttonOf(event->button()), p.x(), p.y());
}

void SelectionImageWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    m_selector.mouseMove((event->buttons() & Qt::LeftButton) != 0, p.x(), p.y());
}

void SelectionImageWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (const auto centre = m_selector.mouseUp(p.x(), p.y())) {
        QCursor::setPos(mapToGlobal(QPoint(centre->first, centre->second)));
    }
}

PictureSelectorDialog::PictureSelectorDialog(app::Tmyambrel& app, app::PictureSelector& selector,
                                             std::function<int()> focusedRow, QWidget* parent)
    : QDialog(parent), m_app(app), m_selector(selector) {
    setObjectName("pictureSelectorDialog");
    setWindowTitle(QString::fromUtf8(platform::windowCaption(platform::Window::PictureSelector)));
    setModal(false);

    const auto run = [this](std::function<void()> command) {
        return [this, command = std::move(command)] { m_app.runCommand(command); };
    };
    QPushButton* loadClipboard = button("loadClipboardButton", "Load clipboard", "dito");
    connect(loadClipboard, &QPushButton::clicked, this,
            run([this] { m_selector.loadClipboard(); }));
    QPushButton* loadFile = button("loadFileButton", "Load file", "Load a local file");
    connect(loadFile, &QPushButton::clicked, this, run([this] { m_selector.loadFile(); }));
    QPushButton* loadSelected = button("loadSelectedButton", "Load the selected one",
                                       "The file from the list even  an online one");
    connect(loadSelected, &QPushButton::clicked, this,
            run([this, focusedRow = std::move(focusedRow)] {
                m_selector.loadSelected(focusedRow ? focusedRow() : -1);
            }));

    m_x = new QLabel("0");
    m_x->setObjectName("xValue");
    m_y = new QLabel("0");
    m_y->setObjectName("yValue");
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(new QLabel("X:"));
    sizes->addWidget(m_x);
    sizes->addSpacing(12);
    sizes->addWidget(new QLabel("Y:"));
    sizes->addWidget(m_y);
    sizes->addStretch();

    QPushButton* toPicture = button("toPictureButton", "To picture", "Push this button ");
    connect(toPicture, &QPushButton::clicked, this, run([this] { m_selector.toPicture(); }));
    m_switch = button("switchMainButton", "Hide main", "Show/hide the current picture");
    connect(m_switch, &QPushButton::clicked, this, run([this] { m_selector.switchMain(); }));

    m_output = new QLineEdit(qs(m_selector.output));
    m_output->setObjectName("outputField");
    connect(m_output, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_selector.output = ss(text); });
    QPushButton* choose = button("chooseOutputButton", "...", "Slect your ouput file");
    connect(choose, &QPushButton::clicked, this, run([this] { m_selector.chooseOutput(); }));
    auto* outputRow = new QHBoxLayout;
    outputRow->addWidget(m_output, 1);
    outputRow->addWidget(choose);

    m_toJpg = new QCheckBox("To Jpg");
    m_toJpg->setObjectName("toJpgCheck");
    connect(m_toJpg, &QCheckBox::toggled, this, [this](bool on) { m_selector.toJpg = on; });
    m_upload = new QCheckBox("Upload");
    m_upload->setObjectName("uploadCheck");
    connect(m_upload, &QCheckBox::toggled, this, [this](bool on) {
        m_selector.upload = on;
        showState();
    });
    m_noLocal = new QCheckBox("No local file");
    m_noLocal->setObjectName("noLocalFileCheck");
    connect(m_noLocal, &QCheckBox::toggled, this, [this](bool on) { m_selector.noLocalFile = on; });

    QPushButton* make = button("makeButton", "Make", "To make a picture");
    connect(make, &QPushButton::clicked, this, run([this] { m_selector.make(); }));
    QPushButton* help = button("helpButton", "help");
    connect(help, &QPushButton::clicked, this, run([this] { m_selector.help(); }));

    auto* controls = new QVBoxLayout;
    controls->addWidget(loadClipboard);
    controls->addWidget(loadFile);
    controls->addWidget(loadSelected);
    controls->addSpacing(12);
    controls->addLayout(sizes);
    controls->addWidget(toPicture);
    controls->addWidget(m_switch);
    controls->addSpacing(12);
    controls->addLayout(outputRow);
    controls->addWidget(m_toJpg);
    controls->addWidget(m_upload);
    controls->addWidget(m_noLocal);
    controls->addWidget(make);
    controls->addStretch();
    controls->addWidget(help);
    auto* panel = new QWidget;
    panel->setLayout(controls);
    panel->setFixedWidth(220);

    // The selection control and the result image share one place and are shown in turn.
    auto* place = new QWidget;
    place->setObjectName("picturePlace");
    m_image = new SelectionImageWidget(m_selector, place);
    m_result = new QLabel(place);
    m_result->setObjectName("resultImage");
    m_result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* placeLayout = new QVBoxLayout(place);
    placeLayout->setContentsMargins(0, 0, 0, 0);
    placeLayout->addWidget(m_image, 0, Qt::AlignLeft | Qt::AlignTop);
    placeLayout->addWidget(m_result, 0, Qt::AlignLeft | Qt::AlignTop);
    placeLayout->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setObjectName("pictureScroll");
    scroll->setWidget(place);
    scroll->setWidgetResizable(true);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(scroll, 1);

    m_selector.onChange = [this] { showState(); };
    showState();
}

PictureSelectorDialog::~PictureSelectorDialog() {
    m_selector.onChange = nullptr;
}

void PictureSelectorDialog::showState() {
    m_image->refresh();
    m_image->setVisible(m_selector.control() != nullptr && !m_selector.resultVisible());
    if (m_selector.hasCut() && m_shownCut != m_selector.cutCount()) {
        m_result->setPixmap(QPixmap::fromImage(toQImage(m_selector.result())));
        m_shownCut = m_selector.cutCount();
    }
    m_result->setVisible(m_selector.resultVisible());
    m_x->setText(QString::number(m_selector.selectionWidth()));
    m_y->setText(QString::number(m_selector.selectionHeight()));
    m_switch->setText(qs(m_selector.switchCaption()));
    if (ss(m_output->text()) != m_selector.output) {
        m_output->setText(qs(m_selector.output));
    }
    const QSignalBlocker blockJpg(m_toJpg);
    m_toJpg->setChecked(m_selector.toJpg);
    const QSignalBlocker blockUpload(m_upload);
    m_upload->setChecked(m_selector.upload);
    const QSignalBlocker blockNoLocal(m_noLocal);
    m_noLocal->setChecked(m_selector.noLocalFile);
    // "No local file" is offered only with "Upload".
    m_noLocal->setVisible(m_selector.upload);
}

void PictureSelectorDialog::showEvent(QShowEvent* event) {
    // Whenever shown: as large as the desktop's work area, frame included.
    if (QScreen* s = screen()) {
        const QRect frame = frameGeometry();
        const QRect inner = geometry();
        const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                               frame.right() - inner.right(), frame.bottom() - inner.bottom());
        setGeometry(s->availableGeometry().marginsRemoved(margins));
    }
    QDialog::showEvent(event);
}

}  // namespace ambrel::gui
