#include "app/tiles/PathStackView.h"

#include "app/base/Config.h"
#include "app/cache/LBCollectionCache.h"
#include "app/grid/DragExitFrame.h"
#include "app/model/ExportAckRegistry.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/RecentFile.h"
#include "app/noise/GroupingDecider.h"
#include "app/tiles/GenericIconCache.h"
#include "app/tiles/TileActions.h"
#include "app/viewmodel/ViewModelHost.h"

#include "Divodizara/system/Clipboard.h"
#include "Pavane/foundation/Localization.h"
#include "platform/basalt/FSstr.h"
#include "platform/basalt/FSurl.h"
#include "platform/files/UTType.h"
#include "platform/files/Workspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Menu.h"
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
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace lumbra {

namespace {

using platform::URL;

std::string lowered(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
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

QImage crumbIcon(const URL& url) {
    if (isDirectoryPath(url.path())) return GenericIconCache::folderIcon();
    return GenericIconCache::icon(url.pathExtension()).value_or(GenericIconCache::iconForMimeType("application/octet-stream"));
}

// One crumb: icon, name (whole when expanded or highlighted), and the size text of the last one.
class Crumb : public QWidget {
public:
    Crumb(PathStackView* bar, std::size_t index, URL url, bool last, bool expanded, ExportAckRegistry& exportAcks)
        : QWidget(bar), bar_(bar), exportAcks_(exportAcks), index_(index), url_(std::move(url)), expanded_(expanded) {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        title_ = crumbTitle(url_);
        if (last) {
            const auto size = fileSizeString(url_.path());
            if (size && *size != " — 0 KB") sizeText_ = QString::fromStdString(*size);
        }
        icon_ = crumbIcon(url_);
        QFont f = font();
        f.setPixelSize(11);
        setFont(f);
        setToolTip(QString::fromStdString(url_.path()));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        measure();
    }

    // The whole name: the row gives each crumb that while there is room, and squeezes crumbs to
    // their short form only when the path does not fit.
    QSize sizeHint() const override { return {fullWidth_, height()}; }

protected:
    // The font a crumb paints with is only known once it sits in the window (only its size is its
    // own; the family comes from the window): measure again then, or the whole name is cut.
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::FontChange) measure();
        QWidget::changeEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (active_) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 4, 4);
            QColor accent = palette().color(QPalette::Highlight);
            accent.setAlphaF(0.25f);
            p.fillPath(path, accent);
        }
        const QRectF iconRect(4, (height() - 14) / 2.0, 14, 14);
        if (!icon_.isNull()) p.drawImage(iconRect, icon_);
        const bool light = palette().color(QPalette::Window).lightness() >= 128;
        p.setPen(light ? QColor::fromRgbF(0.33984375f, 0.33984375f, 0.3125f) : palette().color(QPalette::PlaceholderText));
        const QRect textRect(22, 0, width() - 26, height());
        const QFontMetricsF m(font());
        const qreal sizeWidth = m.horizontalAdvance(sizeText_);
        const QString shown = m.elidedText(title_, Qt::ElideMiddle, std::max<qreal>(0, textRect.width() - sizeWidth));
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown + sizeText_);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter) bar_->hoverManager().scheduleExpand(url_);
        if (e->type() == QEvent::HoverLeave) {
            bar_->hoverManager().collapse();
            active_ = false;
            update();
        }
        return QWidget::event(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        pressAt_ = e->position();
        dragging_ = false;
        if (e->button() == Qt::RightButton) {
            active_ = true;
            update();
            platform::Menu menu;
            for (const auto& entry : bar_->crumbMenuEntries(url_)) {
                if (entry.kind == CtxEntry::Kind::divider) menu.addSeparatorItem();
                else if (entry.kind == CtxEntry::Kind::submenu) {
                    auto* sub = menu.addSubmenu(entry.title, entry.symbol);
                    for (const auto& child : entry.children) sub->addItem(child.title, child.action, child.symbol);
                } else if (entry.kind == CtxEntry::Kind::item) {
                    menu.addItem(entry.title, entry.action, entry.symbol);
                }
            }
            menu.exec(e->globalPosition().toPoint());
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) || dragging_) return;
        if ((e->position() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
        dragging_ = true;
        active_ = true;
        update();
        // Always the item this crumb shows now.
        const URL url = url_;
        ExportAckRegistry& exportAcks = exportAcks_;
        auto* mime = new QMimeData();
        mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(url.path()))});
        QPointer<Crumb> self(this);
        QDrag drag(this);
        drag.setMimeData(mime);
        if (!icon_.isNull()) drag.setPixmap(QPixmap::fromImage(icon_.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        // Shift alone moves; anything else copies (the Linux convention).
        const bool move = QApplication::keyboardModifiers() == Qt::ShiftModifier;
        // The drag runs its own event loop and tells the source nothing of the pointer: follow it.
        QPointer<PathStackView> bar(bar_);
        QTimer follow;
        if (bar_->crumbDragBegan()) {
            QObject::connect(&follow, &QTimer::timeout, [bar] {
                if (bar) bar->crumbDragMoved(QCursor::pos());
            });
            follow.start(30);
        }
        const Qt::DropAction done = drag.exec(move ? Qt::MoveAction : Qt::CopyAction, move ? Qt::MoveAction : Qt::CopyAction);
        follow.stop();
        // The registry outlives the bar, which the drag's own event loop may have closed.
        if (done != Qt::IgnoreAction) exportAcks.acknowledge({url}, platform::Date::now());
        if (self) {
            self->active_ = false;
            self->update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && !dragging_) bar_->clickCrumb(index_, e->modifiers());
        dragging_ = false;
    }

private:
    PathStackView* bar_;
    ExportAckRegistry& exportAcks_;
    std::size_t index_;
    URL url_;
    bool expanded_;
    bool active_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
    QString title_;
    QString sizeText_;
    QImage icon_;
    int fullWidth_ = 0;

    // Text widths are fractional: rounded down, the whole name no longer fits and is cut.
    void measure() {
        const QFontMetricsF m(font());
        const auto textWidth = [&m](const QString& text) { return static_cast<int>(std::ceil(m.horizontalAdvance(text))); };
        fullWidth_ = 4 + 14 + 4 + textWidth(title_) + textWidth(sizeText_) + 4;
        setMinimumWidth(expanded_ ? fullWidth_ : std::min(fullWidth_, 4 + 14 + 4 + textWidth(QStringLiteral("W…W")) + 4));
        setMaximumWidth(fullWidth_);
        setFixedHeight(static_cast<int>(std::ceil(m.height())) + 4);
        updateGeometry();
    }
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

class SkeletonCrumb : public QWidget {
public:
    SkeletonCrumb(QWidget* parent, int width) : QWidget(parent) { setFixedSize(width, 14); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor filler = palette().color(QPalette::Mid);
        filler.setAlphaF(0.4f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 3, 3);
        p.fillPath(path, filler);
    }
};

}  // namespace

// ---- Hover expansion

void HoverExpansionManager::scheduleExpand(const URL& url) {
    if (currentWorkItem_) currentWorkItem_->cancel();
    std::weak_ptr<bool> alive = alive_;
    currentWorkItem_ = platform::DispatchWorkItem::make([this, alive, url] {
        if (alive.lock()) expandedURL.set(url);
    });
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + expandDelay, currentWorkItem_);
}

void HoverExpansionManager::collapse() {
    if (currentWorkItem_) currentWorkItem_->cancel();
    currentWorkItem_.reset();
    expandedURL.set(std::nullopt);
}

void HoverExpansionManager::reset() { collapse(); }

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
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[4] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return true;
    return n >= 2 && head[0] == '#' && head[1] == '!' && (st.st_mode & 0111);
}

// ---- The bar

PathStackView::PathStackView(SelectionHolder& holder, std::function<std::vector<URL>()> displayed, Services services,
                             QWidget* parent)
    : QWidget(parent),
      holder_(holder),
      displayed_(std::move(displayed)),
      services_(std::move(services)),
      cache_(services_.cache ? *services_.cache : LBCollectionCache::shared()),
      exportAcks_(services_.exportAcks ? *services_.exportAcks : ExportAckRegistry::shared()),
      config_(services_.menu.actions.config ? *services_.menu.actions.config : Config::shared()) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 2, 0, 2);
    row_->setSpacing(8);
    QPointer<PathStackView> weak(this);
    auto later = [weak](auto&&...) {
        platform::DispatchQueue::main()->async([weak] {
            if (weak) weak->refresh();
        });
    };
    subscriptions_.push_back(holder_.selection.publisher().dropFirst().sink([this, later](const auto& value) {
        hover_.reset();
        later(value);
    }));
    subscriptions_.push_back(hover_.expandedURL.publisher().dropFirst().sink(later));
    refresh();
}

PathStackView::~PathStackView() = default;

void PathStackView::clear() {
    while (QLayoutItem* item = row_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    crumbURLs_.clear();
}

void PathStackView::refresh() {
    clear();
    const auto displayed = displayed_ ? displayed_() : std::vector<URL>{};
    const auto selection = holder_.selection.get();
    if (!selection.empty() && std::find(displayed.begin(), displayed.end(), *selection.begin()) != displayed.end()) {
        const URL item = *selection.begin();
        const RecentFile file = cache_.meta(item);
        crumbURLs_ = RecentFile::ancestorChain(file.url);
        const auto expanded = hover_.expandedURL.get();
        for (std::size_t i = 0; i < crumbURLs_.size(); ++i) {
            const bool last = i + 1 == crumbURLs_.size();
            const bool isExpanded = expanded && *expanded == crumbURLs_[i];
            // No stretch: a crumb takes its whole name while there is room, the stretch after the
            // row takes the rest (a stretch factor would share the room by factors instead).
            row_->addWidget(new Crumb(this, i, crumbURLs_[i], last, isExpanded, exportAcks_));
            if (!last) row_->addWidget(new Chevron(this));
        }
        row_->addStretch(100);
        shown_ = Shown::crumbs;
        return;
    }
    if (displayed.empty()) {
        row_->addSpacing(10);
        for (int i = 0; i < 5; ++i) {
            row_->addWidget(new SkeletonCrumb(this, i == 4 ? 80 : 50));
            if (i < 4) row_->addWidget(new Chevron(this, 0.3));
        }
        row_->addStretch(100);
        shown_ = Shown::placeholder;
        return;
    }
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

void openDefault(const URL& url) { basalt::FSurl(url).openWithAssociatedApp(); }
void revealDefault(const URL& url) { basalt::FSurl(url).showInFinder(); }

}  // namespace

bool PathStackView::crumbDragBegan() {
    if (services_.dragExitFrame) cachedDragExitFrame_ = services_.dragExitFrame();
    else cachedDragExitFrame_ = dragOutHidesWindow() ? dragExitFrame() : std::nullopt;
    return cachedDragExitFrame_.has_value();
}

void PathStackView::crumbDragMoved(QPoint globalPosition) {
    if (!cachedDragExitFrame_ || dragExitFrameContains(*cachedDragExitFrame_, globalPosition)) return;
    cachedDragExitFrame_.reset();
    if (services_.menu.hideMainWindow) services_.menu.hideMainWindow("draggingSession(_:movedTo:)");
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

std::vector<CtxEntry> PathStackView::crumbMenuEntries(const URL& url) const {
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
    const auto info = services_.showInfo ? services_.showInfo : std::function<void(const URL&)>(basalt::FS::openGetInfoWnd);
    out.push_back(item("main_window_context_menu_show_in_finder", "folder", [reveal, url] { if (reveal) reveal(url); }));
    out.push_back(item("main_window_context_menu_get_info", "info.circle", [info, url] { if (info) info(url); }));
    out.push_back(divider());
    out.push_back(item("main_window_context_copy", "doc.on.doc", [url] { divodizara::Clipboard::set(std::optional<URL>(url)); }));
    out.push_back(item("main_window_context_copy_path", "doc.on.clipboard",
                       [url] { divodizara::Clipboard::set(std::optional<std::string>(url.path())); }));
    if (url.path().find("Applications") != std::string::npos) return out;
    TileActionHooks hooks = services_.menu.actions;
    hooks.config = &config_;
    if (!hooks.displayed) hooks.displayed = displayed_;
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
