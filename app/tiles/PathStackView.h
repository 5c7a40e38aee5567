#pragma once

// The path bar under the grid: where the selected item lives, as a row of crumbs from its root
// folder down to the item, separated by chevrons. A crumb widens to its whole name when the pointer
// rests on it for 0.1 s (the row eases to its new widths over 0.25 s, at once under reduced motion
// or when another item is selected), the last crumb carries the item's size, a click opens the crumb (Ctrl-click
// reveals it in the file manager), a right-click opens the crumb's menu, and a crumb can be dragged
// out (dragOutActions: Shift alone may move, anything else copies), always as the item it shows
// now. While the displayed list is empty the bar shows a grey placeholder row; a selected item
// that is not displayed shows nothing. The bar follows the selection, the displayed list and the
// hover expansion; its crumbs stay as widgets (a crumb of a folder the new path shares in the same
// place only learns what changed, another is bound to its new folder or item as a new crumb would
// be; only a longer path adds crumbs), and while a crumb is dragged or shows its menu the row waits.
//
//   PathStackView::Services services;                 // the main window fills the hooks
//   auto* bar = new PathStackView(SelectionHolder::shared(), displayed, services, parent);
//
// Opening a program (an ELF file, a script with its execute bit, a desktop entry, an AppImage)
// asks first: a click must not start something the user only meant to look at.
//
// Services: the tile data cache (the selected item's record), the drag-out acknowledgements and the
// settings store (menu.actions.config: the watch list the crumb menu reads) come in its Services,
// each none meaning the process's own, resolved once in the constructor.
//
// Threads: main thread only. Lifetime: a widget of the main window.

#include "app/tiles/DragOutActions.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/tiles/FileTileCtxMenu.h"
#include "app/viewmodel/SharedURLList.h"
#include "platform/core/URL.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/AnyPublisher.h"
#include "platform/reactive/Cancellable.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <memory>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDrag;
class QHBoxLayout;

namespace lumbra {

class Config;
class ExportAckRegistry;
class LBCollectionCache;

// Expands one crumb after the pointer rested on it for 0.1 s. An expansion and a collapse are
// animated (the row eases the crumbs' widths over 0.25 s), a reset (another item selected) is not;
// changeAnimated() tells which the last change of expandedURL was.
class HoverExpansionManager : public platform::ObservableObject {
public:
    static constexpr double expandDelay = 0.1;
    platform::Published<std::optional<platform::URL>> expandedURL{this, std::nullopt};

    void scheduleExpand(const platform::URL& url);
    void collapse();
    void reset();
    bool changeAnimated() const { return animated_; }

private:
    void set(std::optional<platform::URL> url, bool animated);

    std::shared_ptr<platform::DispatchWorkItem> currentWorkItem_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool animated_ = false;
};

// The display name of a cloud-storage provider folder ("Google Drive"), none for other paths.
std::optional<std::string> cloudDisplayName(const std::string& path);
// The size text of the last crumb: " — 12 KB"; none for a folder or a missing item.
std::optional<std::string> fileSizeString(const std::string& path);
// Whether opening the file would run it (ELF, a script with its execute bit, a desktop entry, an
// AppImage).
bool isProgramFile(const std::string& path);

class PathStackView : public QWidget {
public:
    struct Services {
        CtxMenuHooks menu;                                         // shared with the tile's menu
        // Each of these has a default: the file manager, the default application, the file
        // manager's properties window, the view models' move to the trash (showNoAccess: nothing).
        std::function<void(const platform::URL&)> revealSelecting;  // Ctrl-click and "Show in File Manager"
        std::function<void(const platform::URL&)> openFolder;
        std::function<void(const platform::URL&)> openFile;
        std::function<void(const platform::URL&)> showNoAccess;
        std::function<void(const platform::URL&)> showInfo;
        // Asks before a program file is opened; true: open it.
        std::function<bool(const platform::URL&)> confirmOpenProgram;
        std::function<void(const std::vector<platform::URL>&)> moveToBin;
        std::function<bool(const platform::URL&)> isReadable;
        // The strip a crumb drag may move in before the main window gets out of the way (hidden
        // through menu.hideMainWindow); default: the grid's drag exit frame, none where a drag
        // out never hides the window (Wayland).
        std::function<std::optional<QRect>()> dragExitFrame;
        // The selected item's record and where a crumb dragged out is acknowledged; none: the
        // process's own.
        LBCollectionCache* cache = nullptr;
        ExportAckRegistry* exportAcks = nullptr;
        // Every replacement of the displayed list (none: the recents model's).
        std::optional<platform::AnyPublisher<SharedURLList>> displayedReplaced;
        // Runs a crumb's drag offering the actions; returns what the target did (none: QDrag::exec).
        std::function<Qt::DropAction(QDrag&, DragOutActions)> execDrag;
        // The theme's light test and accent colour (the main window's palette); none: the widget
        // palette's.
        std::function<bool()> isLightAppearance;
        std::function<QColor()> accentColor;
        // Whether motion is reduced (the crumbs' expansion then jumps); none: the desktop's.
        std::function<bool()> reduceMotion;
    };

    // How long a crumb's expansion or collapse takes (ease-in-out).
    static constexpr double expansionDuration = 0.25;

    PathStackView(SelectionHolder& holder, std::function<std::vector<platform::URL>()> displayed, Services services,
                  QWidget* parent = nullptr);
    // The displayed list read where it is kept (the recents model's), not copied at each change;
    // the list must outlive the bar.
    PathStackView(SelectionHolder& holder, std::function<const std::vector<platform::URL>*()> displayedList,
                  Services services, QWidget* parent = nullptr);
    ~PathStackView() override;

    enum class Shown { nothing, placeholder, crumbs };
    Shown shown() const { return shown_; }
    // The crumbs' URLs, root first.
    const std::vector<platform::URL>& crumbs() const { return crumbURLs_; }
    HoverExpansionManager& hoverManager() { return hover_; }
    const Services& services() const { return services_; }

    // Rebuilds from the selection and the displayed list (also done on every change).
    void refresh();
    // A click on crumb i with the modifiers.
    void clickCrumb(std::size_t index, Qt::KeyboardModifiers modifiers);
    // The crumb menu's entries for a URL.
    std::vector<CtxEntry> BreadcrumbContextMenuActions(const platform::URL& url) const;
    // The strip a crumb drag may move in before the main window is hidden (once per drag; it is
    // not shown again when the drag ends); none: the drag never hides it.
    std::optional<QRect> crumbDragExitFrame() const;
    // Where dragged-out crumbs are acknowledged as exported.
    ExportAckRegistry& exportAcks() const { return exportAcks_; }
    // A crumb's drag or menu keeps the row as it is until it ends; a change meanwhile is shown
    // after the last release.
    void holdRow();
    void releaseRow();
    Qt::DropAction execCrumbDrag(QDrag& drag, DragOutActions actions);
    // Gives each crumb its width: the whole name while the row has room; short of room the
    // ancestors shrink first, then the item's crumb, the expanded one last. While an expansion
    // animates, the widths are on their way from where they were to there.
    void fitCrumbs();
    bool isExpansionAnimating() const { return expansionTimer_ != nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;

public:

private:
    void clear();
    // Removes the crumbs from index `first` on (with the chevrons and the stretch after them).
    void dropCrumbsFrom(std::size_t first);
    // One refresh on the next main-queue turn for all the changes of this one.
    void scheduleRefresh();
    // The expanded crumb is about to change: the widths ease from where they are now to the new
    // fit over expansionDuration (on the clock, frame by frame on the main queue), or jump.
    void beginExpansion(bool animated);
    void stopExpansion();

    SelectionHolder& holder_;
    // The displayed list where it is kept; a list given by value is read through a copy of its own.
    std::function<const std::vector<platform::URL>*()> displayedList_;
    bool refreshQueued_ = false;
    Services services_;
    LBCollectionCache& cache_;
    ExportAckRegistry& exportAcks_;
    Config& config_;
    HoverExpansionManager hover_;
    QHBoxLayout* row_ = nullptr;
    std::vector<platform::URL> crumbURLs_;
    std::vector<QPointer<QWidget>> crumbWidgets_;
    int rowHolds_ = 0;
    bool refreshHeld_ = false;
    Shown shown_ = Shown::nothing;
    bool expansionAnimated_ = false;  // how the last change of the expanded crumb came
    platform::DispatchSourceTimerPtr expansionTimer_;
    std::chrono::nanoseconds expansionStart_{0};
    double expansionProgress_ = 1;      // eased, 0 at the start
    std::vector<int> expansionFrom_;    // the crumbs' widths when it began
    std::vector<platform::AnyCancellable> subscriptions_;
};

}  // namespace lumbra
