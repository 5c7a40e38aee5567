#include "platform/ui/PreviewPanel.h"

#include "platform/core/FileQt.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/UTType.h"
#include "platform/ui/MediaModule.h"
#include "platform/ui/MediaPlayback.h"
#include "platform/ui/Placement.h"
#include "platform/ui/SymbolIcons.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace platform {

PreviewPanelDataSource::~PreviewPanelDataSource() = default;
PreviewPanelDelegate::~PreviewPanelDelegate() = default;
bool PreviewPanelDelegate::handleEvent(PreviewPanel&, QKeyEvent*) { return false; }

namespace {

constexpr qint64 textLimit = 256 * 1024;
constexpr QSize defaultSize(800, 600);
const QSize pictureLimit(1600, 1200);

QPointer<PreviewPanel>& sharedPanel() {
    static QPointer<PreviewPanel> panel;
    return panel;
}

QString path(const URL& url) { return QString::fromLocal8Bit(QByteArray::fromStdString(url.path())); }

}  // namespace

PreviewPanel& PreviewPanel::shared() {
    if (!sharedPanel()) {
        auto* panel = new PreviewPanel();
        // The application object ends the panel with the other top-level widgets.
        QObject::connect(qApp, &QObject::destroyed, panel, [] { delete sharedPanel().data(); });
        sharedPanel() = panel;
    }
    return *sharedPanel();
}

bool PreviewPanel::sharedExists() { return !sharedPanel().isNull(); }

PreviewPanel::PreviewPanel() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("PreviewPanel"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(defaultSize);
    auto* column = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setAlignment(Qt::AlignCenter);
    title_->setTextInteractionFlags(Qt::NoTextInteraction);
    column->addWidget(title_);
    stack_ = new QStackedWidget(this);
    picture_ = new QLabel(stack_);
    picture_->setAlignment(Qt::AlignCenter);
    // The picture is fitted to the room it has; its own size never asks for more room.
    picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    text_ = new QPlainTextEdit(stack_);
    text_->setReadOnly(true);
    text_->setFocusPolicy(Qt::NoFocus);
    info_ = new QWidget(stack_);
    auto* infoColumn = new QVBoxLayout(info_);
    infoIcon_ = new QLabel(info_);
    infoIcon_->setAlignment(Qt::AlignCenter);
    infoText_ = new QLabel(info_);
    infoText_->setAlignment(Qt::AlignCenter);
    infoColumn->addStretch();
    infoColumn->addWidget(infoIcon_);
    infoColumn->addWidget(infoText_);
    infoColumn->addStretch();
    stack_->addWidget(picture_);
    stack_->addWidget(text_);
    stack_->addWidget(info_);
    column->addWidget(stack_, 1);
    setFocusPolicy(Qt::StrongFocus);
    stack_->installEventFilter(this);
}

QSize PreviewPanel::contentRoom() {
    // Until the panel is first shown its layout has not run, and its children still have the size
    // Qt gives a new child (100 x 30): a picture fitted to that showed as a thumbnail in the first
    // preview. Laid out now, they have the room they show in.
    if (QLayout* column = layout()) column->activate();
    return stack_->size();
}

void PreviewPanel::fitPicture() {
    if (pictureSource_.isNull()) return;
    const QSize room = contentRoom();
    if (room.isEmpty()) return;
    const QSize fitted = pictureSource_.size().scaled(room, Qt::KeepAspectRatio);
    if (picture_->pixmap().size() == fitted) return;
    picture_->setPixmap(QPixmap::fromImage(pictureSource_.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// The window system may give the panel another size than it asked for (a smaller screen, a
// manager that fits it to the work area): the picture follows its room.
bool PreviewPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stack_ && event->type() == QEvent::Resize && kind_ == Kind::image) fitPicture();
    return QWidget::eventFilter(watched, event);
}

void PreviewPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    keepWholeInFrame();
}

void PreviewPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    keepWholeInFrame();
}

void PreviewPanel::keepWholeInFrame() {
    // Once per turn of the event loop, after the manager's moves and resizes of this turn: a change
    // made from inside those events would cross the manager's own.
    if (wholeCheckQueued_ || !isVisible()) return;
    wholeCheckQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        wholeCheckQueued_ = false;
        QScreen* s = screen();
        if (!isVisible() || !s) return;
        const QRect area = s->availableGeometry();
        const QRect frame = frameGeometry();
        const QSize frameExtra = frame.size() - size();
        const QSize fitted = Placement::fittedInside(size(), area, frameExtra);
        const QPoint at = Placement::clampedInside(frame.topLeft(), fitted + frameExtra, area);
        if (fitted != size()) resize(fitted);
        if (at != frame.topLeft()) move(at);  // a window's position is its frame's
    });
}

void PreviewPanel::setTransientParent(QWidget* parent) {
    if (!parent) return;
    const bool visible = isVisible();
    setParent(parent->window(), windowFlags());
    if (visible) QWidget::show();
}

void PreviewPanel::makeKeyAndOrderFront() {
    const QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // No larger than the screen's available area (a small screen, a large scale factor): the
        // panel shows whole.
        const QRect area = screen->availableGeometry();
        resize(size().boundedTo(area.size()));
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void PreviewPanel::orderOut() {
    if (media_) media_->deleteLater();
    // Closing the preview hands the keyboard back to the window it was opened over. Left to the
    // window system, the focus may fall to no window at all (no window manager, or one that does
    // not refocus the transient parent), and the application then reads as deactivated: the
    // main panel, which hides on deactivation, would go with the preview.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner && owner->isVisible() && isActiveWindow()) owner->activateWindow();
    hide();
}

void PreviewPanel::reloadData() { setCurrentPreviewItemIndex(current_); }

void PreviewPanel::setCurrentPreviewItemIndex(int index) {
    const int count = dataSource_ ? dataSource_->numberOfPreviewItems(*this) : 0;
    current_ = count <= 0 ? 0 : std::clamp(index, 0, count - 1);
    show(count > 0 && dataSource_ ? dataSource_->previewItem(*this, current_) : std::nullopt);
}

PreviewPanel::Kind PreviewPanel::kindFor(const URL& url) {
    const auto type = UTType::forFile(url.path(), true);
    if (!type) return Kind::info;
    if (type->conforms(UTType::directory())) return Kind::info;
    if (type->conforms(UTType::pdf())) return Kind::pdf;
    if (type->conforms(UTType::image())) return Kind::image;
    if (type->conforms(UTType::audiovisualContent()) || type->conforms(UTType::audio()))
        return MediaPlayback::isAvailable() ? Kind::media : Kind::info;
    if (type->conforms(UTType::plainText())) return Kind::text;
    return Kind::info;
}

// What a worker read of an item, for the main thread to show.
struct PreviewRead {
    PreviewPanel::Kind kind = PreviewPanel::Kind::info;
    QImage picture;          // an image's, or a PDF's first page
    QString text;            // a text's first bytes
    QStringList infoLines;   // the information view's lines
    bool folder = false;     // the information view's symbol
};

namespace {

// The information view's lines: name, type, size (of a regular file) and date.
void readInfo(const URL& url, PreviewRead& out) {
    // Read by the path's bytes: a name that is no UTF-8 is not the file its text names.
    struct stat st {};
    const bool exists = ::stat(url.path().c_str(), &st) == 0;
    out.folder = exists && S_ISDIR(st.st_mode);
    const auto type = UTType::forFile(url.path());
    const QString kind = type ? QString::fromStdString(type->preferredMIMEType().value_or(type->identifier())) : QString();
    const QLocale locale;
    out.infoLines = QStringList{QFileInfo(path(url)).fileName(), kind};
    if (exists && S_ISREG(st.st_mode)) out.infoLines << locale.formattedDataSize(st.st_size);
    if (exists)
        out.infoLines << locale.toString(
            QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000), QLocale::LongFormat);
}

// Reads what the panel shows of the item: its kind, and its picture, text or information. Off the
// main thread: the file may stand on a slow disk or a network mount. The readers get the file
// opened by its path's bytes (Qt cannot name a file whose name is no UTF-8), as a regular file only.
PreviewRead readItem(const URL& item, int pageHeight) {
    PreviewRead out;
    out.kind = PreviewPanel::kindFor(item);
    switch (out.kind) {
    case PreviewPanel::Kind::image: {
        QFile file;
        if (!openForReading(file, item.path())) break;
        QImageReader reader(&file);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > pictureLimit.width() || size.height() > pictureLimit.height()))
            reader.setScaledSize(size.scaled(pictureLimit, Qt::KeepAspectRatio));
        out.picture = reader.read();
        if (!out.picture.isNull()) return out;
        break;
    }
    case PreviewPanel::Kind::pdf: {
        QFile file;
        if (!openForReading(file, item.path())) break;
        media::Module* media = media::module();
        out.picture = media ? media->renderFirstPdfPage(&file, pageHeight) : QImage();
        if (!out.picture.isNull()) return out;
        break;
    }
    case PreviewPanel::Kind::text: {
        QFile file;
        if (!openForReading(file, item.path())) break;
        out.text = QString::fromUtf8(file.read(textLimit));
        return out;
    }
    case PreviewPanel::Kind::media:
        return out;  // the player reads the file itself, on its own threads
    case PreviewPanel::Kind::info:
    case PreviewPanel::Kind::none:
        break;
    }
    out.kind = PreviewPanel::Kind::info;
    readInfo(item, out);
    return out;
}

}  // namespace

void PreviewPanel::show(const std::optional<URL>& item) {
    if (media_) media_->deleteLater();
    shown_ = item;
    pictureSource_ = QImage();
    kind_ = Kind::none;
    ++reading_;  // a read still under way for an item shown before is dropped when it arrives
    if (!item) {
        title_->clear();
        picture_->clear();
        stack_->setCurrentWidget(picture_);
        return;
    }
    const QString name = QFileInfo(path(*item)).fileName();
    title_->setText(name);
    // Until the item is read, its name under the generic document symbol: the window shows at once,
    // whatever the file stands on.
    infoIcon_->setPixmap(SymbolIcons::image(QStringLiteral("doc"), 256, palette().color(QPalette::WindowText)));
    infoText_->setText(name);
    stack_->setCurrentWidget(info_);
    QPointer<PreviewPanel> panel = this;
    const std::uint64_t reading = reading_;
    const int pageHeight = contentRoom().height();
    DispatchQueue::global(QoS::userInitiated)->async([panel, reading, url = *item, pageHeight] {
        auto read = std::make_shared<PreviewRead>(readItem(url, pageHeight));
        DispatchQueue::main()->async([panel, reading, url, read] {
            if (panel && panel->reading_ == reading) panel->showRead(url, *read);
        });
    });
}

void PreviewPanel::showRead(const URL& item, const PreviewRead& read) {
    kind_ = read.kind;
    switch (read.kind) {
    case Kind::image:
        pictureSource_ = read.picture;
        picture_->clear();
        fitPicture();
        stack_->setCurrentWidget(picture_);
        return;
    case Kind::pdf:
        picture_->setPixmap(QPixmap::fromImage(read.picture));
        stack_->setCurrentWidget(picture_);
        return;
    case Kind::text:
        text_->setPlainText(read.text);
        stack_->setCurrentWidget(text_);
        return;
    case Kind::media: {
        // kindFor said media only when the module plays.
        auto* holder = new QWidget(this);
        QPointer<QLabel> label = picture_;
        media::VideoEvents events;
        contentRoom();  // laid out, so the frames fit the room they show in
        events.frame = [label, this](const QImage& image) {
            if (label)
                label->setPixmap(QPixmap::fromImage(image).scaled(stack_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        };
        media::Video* player = media::module()->makeVideo(holder, true, std::move(events));
        media_ = holder;
        picture_->clear();
        picture_->setText(QStringLiteral("▶"));
        stack_->setCurrentWidget(picture_);
        player->setSource(item.path());
        player->play();
        return;
    }
    case Kind::info:
    case Kind::none:
        break;
    }
    kind_ = Kind::info;
    // A symbol of the application's font: the desktop's icon for the file's type would come from
    // Qt's theme engine, which opens the icon file it finds by name on the main thread, blocking
    // for good on one that is a FIFO in the user's icon folder.
    infoIcon_->setPixmap(SymbolIcons::image(QString::fromLatin1(read.folder ? "folder" : "doc"), 256,
                                            palette().color(QPalette::WindowText)));
    infoText_->setText(read.infoLines.join(QLatin1Char('\n')));
    stack_->setCurrentWidget(info_);
}

QString PreviewPanel::shownInfoText() const { return infoText_->text(); }

QSize PreviewPanel::shownPictureSize() const {
    if (stack_->currentWidget() != picture_) return {};
    return picture_->pixmap().size();
}

void PreviewPanel::keyPressEvent(QKeyEvent* event) {
    if (delegate_ && delegate_->handleEvent(*this, event)) return;
    const int count = dataSource_ ? dataSource_->numberOfPreviewItems(*this) : 0;
    switch (event->key()) {
    case Qt::Key_Left:
        if (count > 0) setCurrentPreviewItemIndex(current_ <= 0 ? count - 1 : current_ - 1);
        return;
    case Qt::Key_Right:
        if (count > 0) setCurrentPreviewItemIndex(current_ >= count - 1 ? 0 : current_ + 1);
        return;
    case Qt::Key_Space:
    case Qt::Key_Escape:
        orderOut();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PreviewPanel::keyReleaseEvent(QKeyEvent* event) {
    if (delegate_ && delegate_->handleEvent(*this, event)) return;
    QWidget::keyReleaseEvent(event);
}

}  // namespace platform
