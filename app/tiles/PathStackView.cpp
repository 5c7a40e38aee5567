#include "app/tiles/PathStackView.h"

#include "app/base/Config.h"
#include "app/model/LBCollectionCache.h"
#include "app/tiles/DragExitFrame.h"
#include "app/tiles/DragOutActions.h"
#include "app/model/ExportAckRegistry.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/RecentFile.h"
#include "app/noise/GroupingDecider.h"
#include "app/tiles/GenericIconCache.h"
#include "app/fileops/TileActions.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/viewmodel/ViewModelHost.h"
#include "app/uicommon/DesktopRefusal.h"

#include "Divodizara/core/Logger.h"
#include "Divodizara/system/Clipboard.h"
#include "Pavane/foundation/Localization.h"
#include "Pavane/foundation/NamedColors.h"
#include "Pavane/foundation/Spring.h"
#include "platform/basalt/FSstr.h"
#include "platform/basalt/FSurl.h"
#include "platform/core/PlatformPaths.h"
#include "platform/core/RegularFile.h"
#include "platform/files/UTType.h"
#include "platform/files/Workspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/SymbolIcons.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cmath>
#include <unordered_set>

namespace lumbra {

namespace {

using platform::URL;

std::string lowered(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isUnderApplicationFolder(const std::string& path) {
    if (path.find("Applications") != std::string::npos) return true;
    for (const auto& folder : platform::PlatformPaths::applicationFolders())
        if (!folder.empty() && (path == folder || path.rfind(folder + "/", 0) == 0)) return true;
    return false;
}

bool isDirectoryPath(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString crumbTitle(const URL& url) {
    if (auto cloud = cloudDisplayName(url.path())) return QString::fromStdString(*cloud);
    const std::string name = url.lastPathComponent();
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QImage crumbIcon(const std::string& path) {
    if (isDirectoryPath(path)) return GenericIconCache::folderIcon();
    // The fallback is made only when needed (value_or would draw it for every crumb).
    if (auto icon = GenericIconCache::icon(URL::fileURLWithPath(path, false).pathExtension())) return *std::move(icon);
    return GenericIconCache::cachedIconForMimeType("application/octet-stream");
}

// The crumb's icon: the file manager's icon for what the path is, fetched again only when the path
// changes (a crumb kept across a selection change keeps its picture). A type whose theme icon was
// not read yet shows its glyph until the icons' queue has read it.
class StaticIconView : public QWidget {
public:
    StaticIconView(QWidget* parent, std::string path) : QWidget(parent) {
        setFixedSize(14, 14);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("BreadcrumbIcon"));
        setPath(std::move(path));
    }
    const std::string& path() const { return path_; }
    void setPath(std::string path) {
        if (fetched_ && path == path_) return;
        path_ = std::move(path);
        fetched_ = true;
        icon_ = crumbIcon(path_);
        update();
        GenericIconCache::whenRead([view = QPointer<StaticIconView>(this), path = path_] {
            if (!view || view->path_ != path) return;
            view->icon_ = crumbIcon(path);
            view->update();
        });
    }
    const QImage& icon() const { return icon_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (icon_.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(rect()), icon_);
    }

private:
    std::string path_;
    bool fetched_ = false;
    QImage icon_;
};

// The visible body of a crumb: its icon, its name (whole when expanded or highlighted, else cut in
// the middle to the room the row gives) and, for the item's own crumb, its size; highlighted it
// sits on the accent colour. It measures itself; `onMeasured` tells the crumb.
class PathLayoutBtn : public QWidget {
public:
    PathLayoutBtn(QWidget* parent, const PathStackView::Services& services, const URL& url, QString fileSize, bool expanded)
        : QWidget(parent), services_(services), title_(crumbTitle(url)), fileSize_(std::move(fileSize)), isExpanded_(expanded) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        icon_ = new StaticIconView(this, url.path());
    }

    std::function<void()> onMeasured;

    // Shows another folder or item from now on, as a body made for it would: its name, icon and
    // size text, not highlighted.
    void rebind(const URL& url, QString fileSize, bool expanded) {
        title_ = crumbTitle(url);
        fileSize_ = std::move(fileSize);
        isExpanded_ = expanded;
        isHighlighted_ = false;
        icon_->setPath(url.path());
        measure();
        update();
    }

    // The size text; empty for every crumb but the last, and for a size of " — 0 KB".
    bool setFileSize(QString size) {
        if (size == fileSize_) return false;
        fileSize_ = std::move(size);
        measure();
        update();
        return true;
    }
    bool setHighlighted(bool highlighted) { return change(isHighlighted_, highlighted); }
    bool setExpanded(bool expanded) { return change(isExpanded_, expanded); }
    bool isHighlighted() const { return isHighlighted_; }
    bool isExpanded() const { return isExpanded_; }

    int fullWidth() const { return fullWidth_; }
    int shortWidth() const { return shortWidth_; }
    int preferredHeight() const { return height_; }

    // Text widths are fractional: rounded down, the whole name no longer fits and is cut.
    void measure() {
        const QFontMetricsF m(font());
        const auto textWidth = [&m](const QString& text) { return static_cast<int>(std::ceil(m.horizontalAdvance(text))); };
        fullWidth_ = 4 + 14 + 4 + textWidth(title_) + textWidth(fileSize_) + 4;
        shortWidth_ = std::min(fullWidth_, 4 + 14 + 4 + textWidth(QStringLiteral("W…W")) + 4);
        height_ = static_cast<int>(std::ceil(m.height())) + 4;
        if (onMeasured) onMeasured();
    }

protected:
    // The font a crumb paints with is only known once it sits in the window (only its size is its
    // own; the family comes from the window): measure again then, or the whole name is cut.
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::FontChange) measure();
        QWidget::changeEvent(e);
    }
    void resizeEvent(QResizeEvent*) override { icon_->move(4, (height() - icon_->height()) / 2); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHighlighted_) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 4, 4);
            QColor accent = services_.accentColor ? services_.accentColor() : palette().color(QPalette::Highlight);
            accent.setAlphaF(0.25f);
            p.fillPath(path, accent);
        }
        const bool light = services_.isLightAppearance ? services_.isLightAppearance()
                                                       : palette().color(QPalette::Window).lightness() >= 128;
        p.setPen(light ? QColor::fromRgbF(0.33984375f, 0.33984375f, 0.3125f) : palette().color(QPalette::PlaceholderText));
        const QRect textRect(22, 0, width() - 26, height());
        const QFontMetricsF m(font());
        const qreal sizeWidth = m.horizontalAdvance(fileSize_);
        const QString shown = m.elidedText(title_, Qt::ElideMiddle, std::max<qreal>(0, textRect.width() - sizeWidth));
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown + fileSize_);
    }

private:
    bool change(bool& field, bool value) {
        if (field == value) return false;
        field = value;
        update();
        return true;
    }

    const PathStackView::Services& services_;
    StaticIconView* icon_;
    QString title_;
    QString fileSize_;
    bool isHighlighted_ = false;
    bool isExpanded_;
    int fullWidth_ = 0;
    int shortWidth_ = 0;
    int height_ = 0;
};

// Reports the pointer entering and leaving a crumb. Entering counts only in the active window, as
// hovering an inactive window expands nothing; leaving is always told (a collapse of nothing is
// nothing).
class BreadcrumbHoverTracker {
public:
    explicit BreadcrumbHoverTracker(std::function<void(bool)> onHover) : onHover(std::move(onHover)) {}

    std::function<void(bool)> onHover;
    QPointer<QWidget> view;

    void mouseEntered() const {
        if (onHover && view && view->window()->isActiveWindow()) onHover(true);
    }
    void mouseExited() const {
        if (onHover) onHover(false);
    }
};

// Drags a crumb's file or folder out: a move of more than 2 points in x or y since the previous
// event starts it (a slow drift while clicking never does), with what the modifiers allow at the
// start (dragOutActions). While it runs the row is kept, and a pointer leaving the main window's
// exit strip (or its content) hides the window once; the window stays hidden after the drop. A
// drop that did something acknowledges the item as exported. The drag state reaches the crumb
// through the main queue. Shared: a running drag keeps its handler alive, whatever happens to the
// crumb meanwhile; the view is reached weakly.
class BreadcrumbDragHandler : public std::enable_shared_from_this<BreadcrumbDragHandler> {
public:
    BreadcrumbDragHandler(URL url, QWidget* view, std::function<void(bool)> onDragStateChange, PathStackView* bar)
        : url(std::move(url)), view(view), onDragStateChange(std::move(onDragStateChange)), bar_(bar) {}

    // What the crumb shows now (a crumb is bound to another folder while no drag runs: the row is
    // held during one).
    URL url;
    QPointer<QWidget> view;
    std::function<void(bool)> onDragStateChange;
    std::optional<QRect> cachedDragExitFrame;

    void mouseDown(QPointF at) {
        lastAt_ = at;
        started_ = false;
    }
    // Whether this press turned into a drag (its release is then no click).
    bool started() const { return started_; }

    void handleMouseDragged(QMouseEvent* event) {
        if (!view || started_) return;
        const QPointF step = event->position() - lastAt_;
        lastAt_ = event->position();
        if (std::abs(step.x()) <= 2 && std::abs(step.y()) <= 2) return;
        started_ = true;
        // A crumb whose file is gone starts nothing.
        if (::access(url.path().c_str(), F_OK) != 0) return;
        beginDraggingSession(event->modifiers());
    }

    bool isPointerOutsideWindowContent(QPoint global) const {
        const QWidget* wnd = view ? view->window() : nullptr;
        return wnd && wnd->isVisible() && !wnd->geometry().contains(global);
    }

    void draggingSessionWillBegin() { cachedDragExitFrame = bar_ ? bar_->crumbDragExitFrame() : std::nullopt; }

    // The strip, or the window's own content where it is smaller: past either the window goes.
    void draggingSessionMoved(QPoint global) {
        if (!cachedDragExitFrame || !view) return;
        if (!isPointerOutsideWindowContent(global) && dragExitFrameContains(*cachedDragExitFrame, global)) return;
        cachedDragExitFrame.reset();
        if (bar_ && bar_->services().menu.hideMainWindow) bar_->services().menu.hideMainWindow("draggingSession(_:movedTo:)");
    }

private:
    // Everything after the drag's loop goes through guarded pointers: the window, the bar or the
    // crumb may have gone meanwhile.
    void beginDraggingSession(Qt::KeyboardModifiers modifiers) {
        QPointer<PathStackView> bar = bar_;
        if (!bar) return;
        auto self = shared_from_this();
        // The registry outlives the bar, which the drag's own event loop may have closed.
        ExportAckRegistry& exportAcks = bar->exportAcks();
        tellLater(true);
        // On the heap and never deleted here: Qt frees it once the drag is over for the target too
        // (on X11 the target asks for the data after the drop, when exec has returned already).
        // The bar is its parent, not the crumb, which a rebuild after the drop may delete first.
        QPointer<QDrag> drag = new QDrag(bar.data());
        drag->setMimeData(platform::Pasteboard::fileURLsData({url}));
        // Looked up when a drag starts rather than for every crumb made or bound.
        const QImage dragIcon = crumbIcon(url.path());
        if (!dragIcon.isNull())
            drag->setPixmap(QPixmap::fromImage(dragIcon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        // The row is kept as it is until the drag ends: a rebuild would delete this crumb.
        bar->holdRow();
        draggingSessionWillBegin();
        // The drag runs its own event loop and tells the source nothing of the pointer: follow it.
        platform::DispatchSourceTimerPtr follow;
        if (cachedDragExitFrame) {
            follow = platform::DispatchSourceTimer::make(platform::DispatchQueue::main());
            std::weak_ptr<BreadcrumbDragHandler> weak = self;
            follow->setEventHandler([weak] {
                if (auto handler = weak.lock()) handler->draggingSessionMoved(QCursor::pos());
            });
            follow->schedule(platform::DispatchTime::now() + followInterval, followInterval);
            follow->resume();
        }
        const Qt::DropAction done = bar->execCrumbDrag(*drag, dragOutActions(modifiers));
        if (follow) follow->cancel();
        if (done != Qt::IgnoreAction) exportAcks.acknowledge({url}, platform::Date::now());
        tellLater(false);
        if (bar) bar->releaseRow();
    }
    void tellLater(bool active) {
        std::weak_ptr<BreadcrumbDragHandler> weak = shared_from_this();
        platform::DispatchQueue::main()->async([weak, active] {
            if (auto handler = weak.lock(); handler && handler->onDragStateChange) handler->onDragStateChange(active);
        });
    }

    static constexpr std::chrono::milliseconds followInterval{30};
    QPointer<PathStackView> bar_;
    QPointF lastAt_;
    bool started_ = false;
};

// The transparent widget over a crumb that takes the pointer: it reports hovering, a right-click
// (before the crumb's menu opens: the press goes on to the crumb) and a click, and drags the crumb
// out. It owns its tracker and its drag handler; both reach it weakly.
class BreadcrumbInteractionView : public QWidget {
public:
    struct Callbacks {
        std::function<void(bool)> onHover;
        std::function<void(bool)> onDragStateChange;
        std::function<void()> onRightClick;
        std::function<void(Qt::KeyboardModifiers)> onClick;  // a press and release without a drag
    };

    BreadcrumbInteractionView(QWidget* parent, const URL& url, Callbacks callbacks, PathStackView* bar)
        : QWidget(parent), hoverTracker_(std::move(callbacks.onHover)),
          dragHandler_(std::make_shared<BreadcrumbDragHandler>(url, this, std::move(callbacks.onDragStateChange), bar)),
          onRightClick_(std::move(callbacks.onRightClick)), onClick_(std::move(callbacks.onClick)) {
        setObjectName(QStringLiteral("BreadcrumbInteractionView"));
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        hoverTracker_.view = this;
    }

    void setURL(const URL& url) { dragHandler_->url = url; }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter) hoverTracker_.mouseEntered();
        if (e->type() == QEvent::HoverLeave) hoverTracker_.mouseExited();
        return QWidget::event(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            if (onRightClick_) onRightClick_();
            QWidget::mousePressEvent(e);  // ignored: the crumb opens its menu
            return;
        }
        if (e->button() == Qt::LeftButton) dragHandler_->mouseDown(e->position());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        // The drag may outlive this view: the handler is kept by the drag, not by `this`.
        auto handler = dragHandler_;
        handler->handleMouseDragged(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && !dragHandler_->started() && onClick_) onClick_(e->modifiers());
    }

private:
    BreadcrumbHoverTracker hoverTracker_;
    std::shared_ptr<BreadcrumbDragHandler> dragHandler_;
    std::function<void()> onRightClick_;
    std::function<void(Qt::KeyboardModifiers)> onClick_;
};

// One crumb: its body under its interaction widget, its menu, and its active state (right-clicked
// or dragged: highlighted, whole name) that ends when the pointer leaves it or the drag ends. The
// bar keeps its crumbs while the chain stays the same and only tells them what changed, so a crumb
// under the pointer is never replaced by its own expansion.
class BreadcrumbItemView : public QWidget {
public:
    BreadcrumbItemView(PathStackView* bar, std::size_t index, URL url, bool last, bool expanded)
        : QWidget(bar), bar_(bar), index_(index), pURL_(std::move(url)), isLastElem_(last) {
        QFont f = font();
        f.setPixelSize(11);
        setFont(f);
        setToolTip(QString::fromStdString(pURL_.path()));
        // What the crumb reads is its name, as a person sees it.
        setAccessibleName(crumbTitle(pURL_));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        body_ = new PathLayoutBtn(this, bar->services(), pURL_, readFileSize(), expanded);
        QPointer<BreadcrumbItemView> self(this);
        QPointer<PathStackView> weakBar(bar);
        BreadcrumbInteractionView::Callbacks callbacks;
        callbacks.onHover = [weakBar, self](bool entered) {
            if (!weakBar || !self) return;
            if (entered) weakBar->hoverManager().scheduleExpand(self->pURL_);
            else weakBar->hoverManager().collapse();
        };
        callbacks.onDragStateChange = [self](bool active) {
            if (self) self->setActive(active);
        };
        callbacks.onRightClick = [self] {
            if (self) self->setActive(true);
        };
        callbacks.onClick = [self](Qt::KeyboardModifiers modifiers) {
            if (self) self->bar_->clickCrumb(self->index_, modifiers);
        };
        interaction_ = new BreadcrumbInteractionView(this, pURL_, std::move(callbacks), bar);
        body_->onMeasured = [this] {
            setFixedHeight(body_->preferredHeight());
            bar_->fitCrumbs();
        };
        body_->measure();
    }

    // The whole name: the row gives each crumb that while there is room, and squeezes crumbs to
    // their short form only when the path does not fit.
    QSize sizeHint() const override { return {body_->fullWidth(), height()}; }

    const URL& url() const { return pURL_; }
    bool isLast() const { return isLastElem_; }
    bool isExpanded() const { return body_->isExpanded(); }
    // Shows another folder or item at place `index` from now on, exactly as a crumb made for it
    // would: name, icon, tooltip, spoken name, size text, not highlighted.
    void rebind(std::size_t index, URL url, bool last, bool expanded) {
        index_ = index;
        pURL_ = std::move(url);
        isLastElem_ = last;
        setToolTip(QString::fromStdString(pURL_.path()));
        setAccessibleName(crumbTitle(pURL_));
        interaction_->setURL(pURL_);
        body_->rebind(pURL_, readFileSize(), expanded);
    }
    // The bar's row changed around an unchanged chain: the expanded crumb, the item's size.
    void configure(bool expanded) {
        const bool resized = body_->setFileSize(readFileSize());
        if (body_->setExpanded(expanded) && !resized) bar_->fitCrumbs();
    }

    int fullWidth() const { return body_->fullWidth(); }
    int shortWidth() const { return body_->shortWidth(); }
    // Which crumbs give up room first when the path does not fit: the ancestors, then the item's
    // own crumb, the expanded or highlighted one (which shows its whole name) last.
    int shrinkTier() const { return body_->isExpanded() || body_->isHighlighted() ? 2 : isLastElem_ ? 1 : 0; }

protected:
    void resizeEvent(QResizeEvent*) override {
        body_->setGeometry(rect());
        interaction_->setGeometry(rect());
        interaction_->raise();
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Leave) setActive(false);
        return QWidget::event(e);
    }
    // A right press the interaction widget passed on: the crumb's menu.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::RightButton) return QWidget::mousePressEvent(e);
        platform::Menu menu;
        for (const auto& entry : bar_->BreadcrumbContextMenuActions(pURL_)) {
            if (entry.kind == CtxEntry::Kind::divider) menu.addSeparatorItem();
            else if (entry.kind == CtxEntry::Kind::submenu) {
                auto* sub = menu.addSubmenu(entry.title, entry.symbol);
                for (const auto& child : entry.children) sub->addItem(child.title, child.action, child.symbol);
            } else if (entry.kind == CtxEntry::Kind::item) {
                menu.addItem(entry.title, entry.action, entry.symbol);
            }
        }
        // The row is kept while the menu is open: a rebuild would delete this crumb under it.
        QPointer<PathStackView> bar(bar_);
        bar_->holdRow();
        menu.exec(e->globalPosition().toPoint());
        if (bar) bar->releaseRow();
    }

private:
    void setActive(bool active) {
        if (body_->setHighlighted(active)) bar_->fitCrumbs();
    }
    QString readFileSize() const {
        if (!isLastElem_) return {};
        const auto size = fileSizeString(pURL_.path());
        return size && *size != " — 0 KB" ? QString::fromStdString(*size) : QString();
    }

    PathStackView* bar_;
    std::size_t index_;
    URL pURL_;
    bool isLastElem_;
    PathLayoutBtn* body_ = nullptr;
    BreadcrumbInteractionView* interaction_ = nullptr;
};

class Chevron : public QWidget {
public:
    explicit Chevron(QWidget* parent, double opacity = 1.0) : QWidget(parent), opacity_(opacity) { setFixedSize(6, 14); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity_);
        p.setPen(QPen(palette().color(QPalette::PlaceholderText), 1.3));
        p.drawLine(QPointF(1, 4), QPointF(5, 8));
        p.drawLine(QPointF(5, 8), QPointF(1, 12));
    }

private:
    double opacity_;
};

class SkeletonBreadcrumb : public QWidget {
public:
    SkeletonBreadcrumb(QWidget* parent, int width) : QWidget(parent) { setFixedSize(width, 14); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor filler = pavane::namedColor(QStringLiteral("Filler")).resolved(pavane::Appearance::of(this));
        filler.setAlphaF(filler.alphaF() * 0.4f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 3, 3);
        p.fillPath(path, filler);
    }
};

// The placeholder row while the list is empty: five grey crumbs, the last one wider.
class BreadcrumbSkeletonView : public QWidget {
public:
    explicit BreadcrumbSkeletonView(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 0, 0);
        row->setSpacing(8);
        for (int i = 0; i < 5; ++i) {
            row->addWidget(new SkeletonBreadcrumb(this, i == 4 ? 80 : 50));
            if (i < 4) row->addWidget(new Chevron(this, 0.3));
        }
    }
};

}  // namespace

// ---- Hover expansion

void HoverExpansionManager::scheduleExpand(const URL& url) {
    if (currentWorkItem_) currentWorkItem_->cancel();
    std::weak_ptr<bool> alive = alive_;
    currentWorkItem_ = platform::DispatchWorkItem::make([this, alive, url] {
        if (alive.lock()) set(url, true);
    });
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + expandDelay, currentWorkItem_);
}

void HoverExpansionManager::collapse() {
    if (currentWorkItem_) currentWorkItem_->cancel();
    currentWorkItem_.reset();
    set(std::nullopt, true);
}

void HoverExpansionManager::reset() {
    if (currentWorkItem_) currentWorkItem_->cancel();
    currentWorkItem_.reset();
    set(std::nullopt, false);
}

void HoverExpansionManager::set(std::optional<URL> url, bool animated) {
    // An equal value is not announced again: every announcement updates the row.
    if (expandedURL.get() == url) return;
    animated_ = animated;
    expandedURL.set(std::move(url));
}

// ---- Helpers

std::optional<std::string> cloudDisplayName(const std::string& path) {
    if (path.ends_with("/Library/Mobile Documents/com~apple~CloudDocs")) return "iCloud Drive";
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string parent = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (!parent.ends_with("/Library/CloudStorage")) return std::nullopt;
    const std::string low = lowered(name);
    for (const auto& [prefix, shown] : std::vector<std::pair<const char*, const char*>>{
             {"protondrive", "Proton Drive"}, {"googledrive", "Google Drive"}, {"onedrive", "OneDrive"},
             {"dropbox", "Dropbox"}, {"box", "Box"}, {"icloud", "iCloud Drive"}})
        if (low.starts_with(prefix)) return std::string(shown);
    std::string cut = name.substr(0, name.find('-'));
    cut = cut.substr(0, cut.find('('));
    const auto first = cut.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const auto last = cut.find_last_not_of(" \t");
    return cut.substr(first, last - first + 1);
}

std::optional<std::string> fileSizeString(const std::string& path) { return basalt::FSstr(path).info().fileSizeString(); }

bool isProgramFile(const std::string& path) {
    const std::string low = lowered(path);
    if (low.ends_with(".desktop") || low.ends_with(".appimage")) return true;
    // Its first bytes, of a regular file only and never by an open that waits (a FIFO put in the
    // regular file's place after a look would hold the open).
    struct stat st {};
    const int fd = platform::openRegularFile(path.c_str(), &st);
    if (fd < 0) return false;
    char head[4] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return true;
    return n >= 2 && head[0] == '#' && head[1] == '!' && (st.st_mode & 0111);
}

// ---- The bar

namespace {

// A list given by value, read as one kept in place: each read copies it once into the reader's own.
std::function<const std::vector<URL>*()> readInPlace(std::function<std::vector<URL>()> displayed) {
    if (!displayed) return nullptr;
    auto copy = std::make_shared<std::vector<URL>>();
    return [displayed = std::move(displayed), copy] {
        *copy = displayed();
        return copy.get();
    };
}

}  // namespace

PathStackView::PathStackView(SelectionHolder& holder, std::function<std::vector<URL>()> displayed, Services services,
                             QWidget* parent)
    : PathStackView(holder, readInPlace(std::move(displayed)), std::move(services), parent) {}

PathStackView::PathStackView(SelectionHolder& holder, std::function<const std::vector<URL>*()> displayedList,
                             Services services, QWidget* parent)
    : QWidget(parent),
      holder_(holder),
      displayedList_(std::move(displayedList)),
      services_(std::move(services)),
      cache_(services_.cache ? *services_.cache : LBCollectionCache::shared()),
      exportAcks_(services_.exportAcks ? *services_.exportAcks : ExportAckRegistry::shared()),
      config_(services_.menu.actions.config ? *services_.menu.actions.config : Config::shared()) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 2, 0, 2);
    row_->setSpacing(8);
    auto later = [this](auto&&...) { scheduleRefresh(); };
    subscriptions_.push_back(holder_.selection.publisher().dropFirst().sink([this, later](const auto& value) {
        hover_.reset();
        later(value);
    }));
    subscriptions_.push_back(hover_.expandedURL.publisher().dropFirst().sink([this, later](const auto& value) {
        expansionAnimated_ = hover_.changeAnimated();
        later(value);
    }));
    // A new list may hide the selected item or empty the grid.
    auto replaced = services_.displayedReplaced ? *services_.displayedReplaced
                                                : RecentsModel::displayedReplaced().eraseToAnyPublisher();
    subscriptions_.push_back(replaced.sink(later));
    refresh();
}

void PathStackView::scheduleRefresh() {
    // A click changes the list and the selection one after the other: the bar is worked out once.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QPointer<PathStackView> weak(this);
    platform::DispatchQueue::main()->async([weak] {
        if (!weak) return;
        weak->refreshQueued_ = false;
        weak->refresh();
    });
}

PathStackView::~PathStackView() { stopExpansion(); }

void PathStackView::beginExpansion(bool animated) {
    stopExpansion();
    const bool reduced = services_.reduceMotion ? services_.reduceMotion() : platform::Appearance::shared().reduceMotion();
    if (!animated || reduced) return;
    for (auto& widget : crumbWidgets_)
        expansionFrom_.push_back(widget ? widget->maximumWidth() : 0);
    expansionStart_ = platform::DispatchTime::now().uptime;
    expansionProgress_ = 0;
    expansionTimer_ = platform::DispatchSourceTimer::make(platform::DispatchQueue::main());
    QPointer<PathStackView> weak(this);
    expansionTimer_->setEventHandler([weak] {
        if (!weak || !weak->expansionTimer_) return;
        const double elapsed = std::chrono::duration<double>(platform::DispatchTime::now().uptime - weak->expansionStart_).count();
        const double t = elapsed / expansionDuration;
        if (t >= 1) weak->stopExpansion();
        else weak->expansionProgress_ = pavane::easeInOutCurve().valueForProgress(std::max(0.0, t));
        weak->fitCrumbs();
    });
    // About a frame at a time; the first frame is the start, as it was.
    expansionTimer_->schedule(platform::DispatchTime::now(), std::chrono::milliseconds(16));
    expansionTimer_->resume();
}

void PathStackView::stopExpansion() {
    if (expansionTimer_) expansionTimer_->cancel();
    expansionTimer_.reset();
    expansionFrom_.clear();
    expansionProgress_ = 1;
}

void PathStackView::clear() { dropCrumbsFrom(0); }

void PathStackView::dropCrumbsFrom(std::size_t first) {
    stopExpansion();
    // Each kept crumb is followed by its chevron: the row's items from crumb `first` on go.
    while (QLayoutItem* item = row_->takeAt(int(2 * first))) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    crumbURLs_.resize(std::min(first, crumbURLs_.size()));
    crumbWidgets_.resize(std::min(first, crumbWidgets_.size()));
}

void PathStackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitCrumbs();
}

void PathStackView::fitCrumbs() {
    std::vector<BreadcrumbItemView*> crumbs;
    for (auto& widget : crumbWidgets_)
        if (auto* crumb = static_cast<BreadcrumbItemView*>(widget.data())) crumbs.push_back(crumb);
    if (crumbs.empty()) return;
    // The room for the crumbs: the bar less its margins, the chevrons and the spacing between.
    const int n = int(crumbs.size());
    const QMargins margins = row_->contentsMargins();
    int room = width() - margins.left() - margins.right() - (n - 1) * (6 + 2 * row_->spacing());
    std::vector<int> widths;
    for (auto* crumb : crumbs) {
        widths.push_back(crumb->fullWidth());
        room -= crumb->fullWidth();
    }
    // Short of room, each tier gives up what it can before the next one starts, its crumbs in
    // proportion to their slack.
    for (int tier = 0; tier <= 2 && room < 0; ++tier) {
        int slack = 0;
        for (int i = 0; i < n; ++i)
            if (crumbs[std::size_t(i)]->shrinkTier() == tier) slack += widths[std::size_t(i)] - crumbs[std::size_t(i)]->shortWidth();
        if (slack <= 0) continue;
        const int take = std::min(slack, -room);
        int taken = 0;
        for (int i = 0; i < n; ++i) {
            auto* crumb = crumbs[std::size_t(i)];
            if (crumb->shrinkTier() != tier) continue;
            const int own = widths[std::size_t(i)] - crumb->shortWidth();
            const int part = int((long long)take * own / slack);
            widths[std::size_t(i)] -= part;
            taken += part;
        }
        // What the rounding left goes to the first crumbs of the tier that can still give.
        for (int i = 0; i < n && taken < take; ++i) {
            auto* crumb = crumbs[std::size_t(i)];
            if (crumb->shrinkTier() != tier || widths[std::size_t(i)] <= crumb->shortWidth()) continue;
            --widths[std::size_t(i)];
            ++taken;
        }
        room += taken;
    }
    if (expansionTimer_ && expansionFrom_.size() == crumbs.size()) {
        for (int i = 0; i < n; ++i) {
            const double from = expansionFrom_[std::size_t(i)], to = widths[std::size_t(i)];
            widths[std::size_t(i)] = int(std::lround(from + (to - from) * expansionProgress_));
        }
    }
    // A bound, not a fixed width: the bar's own minimum (the short forms) stays what it was.
    for (int i = 0; i < n; ++i) {
        auto* crumb = crumbs[std::size_t(i)];
        crumb->setMinimumWidth(std::min(crumb->shortWidth(), widths[std::size_t(i)]));
        crumb->setMaximumWidth(widths[std::size_t(i)]);
    }
}

void PathStackView::holdRow() { ++rowHolds_; }

void PathStackView::releaseRow() {
    if (rowHolds_ > 0) --rowHolds_;
    if (rowHolds_ > 0 || !refreshHeld_) return;
    refreshHeld_ = false;
    scheduleRefresh();
}

Qt::DropAction PathStackView::execCrumbDrag(QDrag& drag, DragOutActions actions) {
    if (services_.execDrag) return services_.execDrag(drag, actions);
    return drag.exec(actions.offered, actions.preferred);
}

void PathStackView::refresh() {
    // A crumb in a drag or under its menu must outlive them: the change waits for their end.
    if (rowHolds_ > 0) {
        refreshHeld_ = true;
        return;
    }
    const std::vector<URL>* given = displayedList_ ? displayedList_() : nullptr;
    static const std::vector<URL> none;
    const std::vector<URL>& displayed = given ? *given : none;
    const auto& selection = holder_.selection.get();
    if (!selection.empty() && std::find(displayed.begin(), displayed.end(), *selection.begin()) != displayed.end()) {
        const URL item = *selection.begin();
        const RecentFile file = cache_.meta(item);
        auto chain = RecentFile::ancestorChain(file.url);
        const auto expanded = hover_.expandedURL.get();
        if (shown_ == Shown::crumbs && chain == crumbURLs_ && crumbWidgets_.size() == chain.size()) {
            // The same chain: the crumbs stay, and learn which one is expanded.
            bool expansionChanges = false;
            for (auto& widget : crumbWidgets_)
                if (auto* crumb = static_cast<BreadcrumbItemView*>(widget.data()))
                    expansionChanges |= crumb->isExpanded() != (expanded && *expanded == crumb->url());
            if (expansionChanges) beginExpansion(expansionAnimated_);
            for (auto& widget : crumbWidgets_)
                if (auto* crumb = static_cast<BreadcrumbItemView*>(widget.data()))
                    crumb->configure(expanded && *expanded == crumb->url());
            return;
        }
        // The crumbs stay as widgets. One showing the same folder in the same role (an ancestor or
        // the item's own crumb, whose look differs) only learns which crumb is expanded; any other
        // is bound to its new folder or item as a crumb made for it would be. A longer chain adds
        // crumbs at the end, a shorter one drops those past its end: a click on another item
        // makes no crumb at all unless the path grows.
        const bool reusable = shown_ == Shown::crumbs && crumbWidgets_.size() == crumbURLs_.size() &&
                              std::all_of(crumbWidgets_.begin(), crumbWidgets_.end(), [](const auto& w) { return bool(w); });
        if (reusable) {
            stopExpansion();
            // The row is crumb, chevron, crumb, ..., crumb, stretch: the stretch goes, and with a
            // shorter chain the crumbs past its end with the chevrons before them.
            const int keep = chain.empty() ? 0 : int(2 * std::min(chain.size(), crumbWidgets_.size()) - 1);
            while (row_->count() > keep) {
                QLayoutItem* item = row_->takeAt(row_->count() - 1);
                if (QWidget* w = item->widget()) w->deleteLater();
                delete item;
            }
            crumbWidgets_.resize(std::min(chain.size(), crumbWidgets_.size()));
        } else {
            dropCrumbsFrom(0);
        }
        for (std::size_t i = 0; i < crumbWidgets_.size(); ++i) {
            auto* crumb = static_cast<BreadcrumbItemView*>(crumbWidgets_[i].data());
            const bool last = i + 1 == chain.size();
            const bool isExpanded = expanded && *expanded == chain[i];
            if (crumb->url() == chain[i] && crumb->isLast() == last) crumb->configure(isExpanded);
            else crumb->rebind(i, chain[i], last, isExpanded);
        }
        for (std::size_t i = crumbWidgets_.size(); i < chain.size(); ++i) {
            const bool last = i + 1 == chain.size();
            const bool isExpanded = expanded && *expanded == chain[i];
            if (i > 0) row_->addWidget(new Chevron(this));
            // No stretch: a crumb takes its whole name while there is room, the stretch after the
            // row takes the rest (a stretch factor would share the room by factors instead).
            auto* crumb = new BreadcrumbItemView(this, i, chain[i], last, isExpanded);
            crumbWidgets_.emplace_back(crumb);
            row_->addWidget(crumb);
        }
        crumbURLs_ = std::move(chain);
        row_->addStretch(100);
        fitCrumbs();
        shown_ = Shown::crumbs;
        // One line per new row: a row rebuilt over and over (a hover loop) shows in the log.
        divodizara::BasicLogger::log("PathBar", "crumbs for " + item.lastPathComponent() + ": " + std::to_string(crumbURLs_.size()));
        return;
    }
    if (displayed.empty()) {
        if (shown_ == Shown::placeholder) return;
        clear();
        row_->addWidget(new BreadcrumbSkeletonView(this));
        row_->addStretch(100);
        shown_ = Shown::placeholder;
        return;
    }
    clear();
    shown_ = Shown::nothing;
}

namespace {

bool confirmProgramDialog(const URL& url) {
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::warning);
    alert.setMessageText(pavane::localizedQString("path_open_program_title", std::nullopt, {url.lastPathComponent()}));
    alert.setInformativeText(pavane::localizedQString("path_open_program_message"));
    alert.addButton(pavane::localizedQString("path_open_program_button"));
    alert.setCancelButton(alert.addButton(pavane::localizedQString("other_cancel")));
    return alert.runModal() == platform::Alert::firstButtonReturn;
}

void openDefault(const URL& url) { (void)openWithDefaultApplication(url); }
void revealDefault(const URL& url) { (void)revealInFileManager(url); }

}  // namespace

std::optional<QRect> PathStackView::crumbDragExitFrame() const {
    if (services_.dragExitFrame) return services_.dragExitFrame();
    return dragOutHidesWindow() ? dragExitFrame() : std::nullopt;
}

void PathStackView::clickCrumb(std::size_t index, Qt::KeyboardModifiers modifiers) {
    if (index >= crumbURLs_.size()) return;
    const URL url = crumbURLs_[index];
    auto call = [&url](const std::function<void(const URL&)>& f, void (*fallback)(const URL&)) {
        if (f) f(url);
        else if (fallback) fallback(url);
    };
    if (modifiers == Qt::ControlModifier) return call(services_.revealSelecting, revealDefault);
    if (isDirectoryPath(url.path())) return call(services_.openFolder, openDefault);
    const bool readable = services_.isReadable ? services_.isReadable(url) : ::access(url.path().c_str(), R_OK) == 0;
    if (!readable) return call(services_.showNoAccess, nullptr);
    if (isProgramFile(url.path())) {
        const bool go = services_.confirmOpenProgram ? services_.confirmOpenProgram(url) : confirmProgramDialog(url);
        if (!go) return;
    }
    call(services_.openFile, openDefault);
}

std::vector<CtxEntry> PathStackView::BreadcrumbContextMenuActions(const URL& url) const {
    auto item = [](const char* key, const char* symbol, std::function<void()> action, bool destructive = false) {
        CtxEntry e;
        e.titleKey = key;
        e.title = pavane::localizedQString(key);
        e.symbol = QString::fromLatin1(symbol);
        e.action = std::move(action);
        e.destructive = destructive;
        return e;
    };
    auto divider = [] {
        CtxEntry e;
        e.kind = CtxEntry::Kind::divider;
        return e;
    };
    const bool folder = isDirectoryPath(url.path());
    bool inWatchList = false;
    std::unordered_set<std::string> watchRoots;
    for (const auto& watched : config_.watchList()) {
        watchRoots.insert(watched.path());
        if (watched.path() == url.path() && basalt::FSurl(watched).exist()) inWatchList = true;
    }
    std::vector<CtxEntry> out;
    if (folder && !GroupingDecider::isGroupingRoot(url.path(), watchRoots)) {
        CtxEntry grouping = item("main_window_context_grouping", "rectangle.3.group", nullptr);
        grouping.kind = CtxEntry::Kind::submenu;
        FileTileCtxMenu helper(RecentFile{}, services_.menu);
        grouping.children = helper.groupingSubmenu(url);
        out.push_back(std::move(grouping));
        out.push_back(divider());
    }
    const auto reveal = services_.revealSelecting ? services_.revealSelecting : std::function<void(const URL&)>(revealDefault);
    const auto info = services_.showInfo ? services_.showInfo : std::function<void(const URL&)>([](const URL& url) { (void)showItemProperties(url); });
    out.push_back(item("main_window_context_menu_show_in_finder", "folder", [reveal, url] { if (reveal) reveal(url); }));
    out.push_back(item("main_window_context_menu_get_info", "info.circle", [info, url] { if (info) info(url); }));
    out.push_back(divider());
    out.push_back(item("main_window_context_copy", "doc.on.doc", [url] { divodizara::Clipboard::set(std::optional<URL>(url)); }));
    out.push_back(item("main_window_context_copy_path", "doc.on.clipboard",
                       [url] { divodizara::Clipboard::set(std::optional<std::string>(url.path())); }));
    // Programs' folders get no list or bin entries: the macOS name anywhere in the path, and the
    // folders that hold this system's desktop entries and AppImages.
    if (isUnderApplicationFolder(url.path())) return out;
    TileActionHooks hooks = services_.menu.actions;
    hooks.config = &config_;
    if (!hooks.displayed && displayedList_)
        hooks.displayed = [list = displayedList_] {
            const auto* shown = list();
            return shown ? *shown : std::vector<URL>{};
        };
    if (!hooks.holder) hooks.holder = &holder_;
    if (inWatchList) {
        out.push_back(item("main_window_context_remove_from_watch_list", "eye.slash", [url, hooks] {
            platform::DispatchQueue::main()->async([url, hooks] { removeFromWatchList(url, hooks); });
        }));
    } else if (folder) {
        out.push_back(item("main_window_context_path_ignore_this_folder", "folder.badge.minus",
                           [url, hooks] { dispatchIgnore(url, IgnoreAction::folder, hooks); }));
    } else {
        CtxEntry e = item("main_window_context_path_ignore_this_file", "doc",
                          [url, hooks] { dispatchIgnore(url, IgnoreAction::file, hooks); });
        e.title = pavane::localizedQString(e.titleKey, std::nullopt, {url.lastPathComponent()});
        out.push_back(std::move(e));
    }
    out.push_back(divider());
    const auto bin = services_.moveToBin ? services_.moveToBin
                                         : std::function<void(const std::vector<URL>&)>([](const std::vector<URL>& urls) {
                                               ViewModelHost::current().moveToBin(urls, nullptr);
                                           });
    out.push_back(item("main_window_context_move_to_bin", "trash", [bin, url] { if (bin) bin({url}); }, true));
    return out;
}

}  // namespace lumbra
