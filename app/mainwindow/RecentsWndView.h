#pragma once

// The main window's content: a rounded panel of three bands.
// - Top bar (42 pt): the filter bar with its time-scope menu, a flexible space, the window-mode
//   picker's place, 17 pt, the search field; pressing on the bare bar moves the window; a divider
//   under it while the grid is scrolled.
// - The grid, dimmed (black at 33 %, taking clicks) while a user action's refresh is awaited.
// - Footer (34 pt, absorbing clicks on its empty parts): the error banner or the path bar's place;
//   then the copy progress and a divider while a copy runs, the indexing button, the gear button.
//
// Tab switch: every change of the kind takes one tabSwitch lock of the refresh gate and asks the
// grid to scroll to the top once the list is applied. Each lock is released once the recents model
// reports the list for the new kind settled (RecentsModel::displayedSettled), whether the list
// changed or not, after the first displayed item is parked as the selection; a lock is released
// at most once and only locks this view took. A change of the displayed list ends a user action's
// refresh (dimming and indexing button off).
//
// The cell builder makes a file tile per item (its one accessibility element starts with the item's
// name) with the tile's context menu, and a filler cell, hidden from assistive technologies, for
// the grid's padding. The tile's rename field and buttons and every menu entry reach the main view
// model's commands (which act on the selection), the volume eject and the access view model
// through tileServices() and tileMenuHooks().
//
// Everything the view reaches comes through Services: the models it shows and edits, and the peers
// its tiles and footer call (a null peer means the process's). The models outlive the view. Main
// thread.

// moc cannot read the settings store's header (its concepts); it needs nothing of it.
#ifndef Q_MOC_RUN
#include "app/base/Config.h"
#endif
#include "app/base/LBErrorBanner.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/FileFilterMode.h"
#include "app/mainwindow/CopyProgressView.h"
#include "app/mainwindow/ErrorBanner.h"
#include "app/viewmodel/CopyProgress.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"

#include "platform/core/URL.h"
#include "platform/reactive/CancellableBag.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QFrame;
class QHBoxLayout;

namespace pavane {
class DragWndView;
}

namespace platform {
class Appearance;
}

namespace lumbra {

class AccessViewModel;
class Caches;
class Config;
class DiagLog;
class DropProgressTracker;
class LBCollectionCache;
class ThemeViewModel;
struct CtxMenuHooks;
struct FileTileServices;
class CopyProgressView;
class ErrorBanner;
class EventBlockingContainer;
class FileFilterPanel;
class FirstTilesProbe;
class LBCollectionView;
class WindowModePicker;
class MainViewModel;
class ProgressButtonNew;
class RecentsModel;
class RefreshGate;
class SearchFieldView;
class SelectionHolder;

class RecentsWndView : public QWidget {
    Q_OBJECT
public:
    static constexpr int topBarHeight = 42;
    static constexpr int footerHeight = 34;

    struct Services {
        MainViewModel& model;
        RecentsModel& recents;
        SelectionHolder& selection;
        RefreshGate& gate;
        Config& config;
        ThemeViewModel* theme = nullptr;        // none: ThemeViewModel::shared()
        LBCollectionCache* cache = nullptr;     // the tiles' records; none: LBCollectionCache::shared()
        // None: AccessViewModel::shared(), asked for only when a tile needs it (making it loads the
        // stored grants).
        AccessViewModel* access = nullptr;
        DropProgressTracker* drops = nullptr;   // the copy view's cancel; none: DropProgressTracker::shared()
        DiagLog* diagLog = nullptr;             // none: DiagLog::shared()
        platform::Appearance* appearance = nullptr;  // none: platform::Appearance::shared()
        Caches* caches = nullptr;  // the tile menus' Open With lists; none: Caches::shared()
        // Hides the main window (a tile menu's entry that opens another window); none: the
        // application delegate's main-window controller.
        std::function<void(const std::string& reason)> hideMainWindow;
    };
    // The given models, by default the process's, and the settings store.
    static Services sharedServices(MainViewModel& model = MainViewModel::shared(),
                                   RecentsModel& recents = RecentsModel::shared(),
                                   SelectionHolder& selection = SelectionHolder::shared(),
                                   RefreshGate& gate = RefreshGate::shared(), Config& config = Config::shared());

    explicit RecentsWndView(Services services, QWidget* parent = nullptr);

    // The top bar's height at a width of the view: topBarHeight for one line of controls, more
    // when they wrap.
    int topBarHeightForWidth(int width) const;

    // The cell of one item (none: a filler cell); `reusable` is the cell's previous content.
    QWidget* makeGridCell(const std::optional<platform::URL>& url, int index, QWidget* reusable = nullptr);
    // What a tile and its context menu call: the view models' commands, the eject, the grant.
    FileTileServices tileServices();
    CtxMenuHooks tileMenuHooks();

    void beginTabSwitch();
    void finishTabSwitch();
    void displayedListChanged(const std::vector<platform::URL>& list);
    void reportError(const LBErrorBanner& banner);
    void dismissErrorBanner();
    // Tab-switch locks this view holds.
    int pendingTabSwitches() const { return pendingTabSwitches_; }

    FileFilterPanel* filterPanel() const { return filterPanel_; }
    SearchFieldView* searchField() const { return searchField_; }
    LBCollectionView* grid() const { return grid_; }
    WindowModePicker* modePicker() const { return modePicker_; }
    // The top bar's drag area: a press on the bar's bare parts moves the window.
    pavane::DragWndView* topBarDrag() const { return topBarDrag_; }
    QWidget* dimmingLayer() const { return dimming_; }
    QFrame* topDivider() const { return topDivider_; }
    ErrorBanner* errorBanner() const { return banner_; }
    CopyProgressView* copyProgressView() const { return copyView_; }
    QFrame* copyDivider() const { return copyDivider_; }
    ProgressButtonNew* progressButton() const { return progressButton_; }
    QWidget* pathBarPlace() const { return pathBar_; }
    EventBlockingContainer* footer() const { return footer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Times the first tiles of a show that a tray click caused (the "perf" log).
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildTopBar();
    void buildGridArea();
    void buildFooter();
    void showBanner(const std::optional<LBErrorBanner>& banner);
    void showCopyProgress(const std::optional<CopyProgress>& progress);
    void onNextTurn(std::function<void()> work);

    Services s_;
    QWidget* topBar_ = nullptr;
    pavane::DragWndView* topBarDrag_ = nullptr;
    FileFilterPanel* filterPanel_ = nullptr;
    SearchFieldView* searchField_ = nullptr;
    QFrame* topDivider_ = nullptr;
    QWidget* gridArea_ = nullptr;
    LBCollectionView* grid_ = nullptr;
    WindowModePicker* modePicker_ = nullptr;
    QWidget* dimming_ = nullptr;
    EventBlockingContainer* footer_ = nullptr;
    QHBoxLayout* footerRow_ = nullptr;
    QWidget* leftSlot_ = nullptr;
    QPointer<ErrorBanner> banner_;
    QWidget* pathBar_ = nullptr;
    QPointer<CopyProgressView> copyView_;
    QFrame* copyDivider_ = nullptr;
    ProgressButtonNew* progressButton_ = nullptr;
    int pendingTabSwitches_ = 0;
    FirstTilesProbe* firstTiles_ = nullptr;
    platform::CancellableBag bag_;
};

}  // namespace lumbra
