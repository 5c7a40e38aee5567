/*
 * Lays out the main window's three bands and ties them to the view models. The constructor first
 * fills in the peers that were left null, then builds the bands, then subscribes to the models, so
 * the handlers find their widgets in place. Model changes arrive through those subscriptions,
 * while user actions leave through closures given to the grid, the tiles, their menus and the
 * footer. A change of file kind runs from beginTabSwitch() to finishTabSwitch(), which share a
 * count of the gate locks taken here. Work that must not run inside a publisher's call goes
 * through onNextTurn().
 */
#include "app/mainwindow/RecentsWndView.h"

#include "app/base/Config.h"
#include "app/grid/LBCollectionView.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/mainwindow/CopyProgressView.h"
#include "app/mainwindow/ErrorBanner.h"
#include "app/mainwindow/FileFilterPanel.h"
#include "app/mainwindow/FileTileEmpty.h"
#include "app/mainwindow/FirstTilesProbe.h"
#include "app/mainwindow/Oru.h"
#include "app/mainwindow/ShareMenuButton.h"
#include "app/base/ThemeViewModel.h"
#include "app/mainwindow/ProgressButtonNew.h"
#include "app/mainwindow/SearchFieldView.h"
#include "app/mainwindow/SettingsBtn.h"
#include "app/model/LBCollectionCache.h"
#include "app/mainwindow/WindowModePicker.h"
#include "app/mainwindow/WrappingRow.h"
#include "app/tiles/FileTile.h"
#include "app/tiles/RenameTextField.h"
#include "app/tiles/FileTileCtxMenu.h"
#include "app/tiles/PathStackView.h"
#include "app/fileops/DropProgressTracker.h"
#include "app/uicommon/SupportMail.h"
#include "app/base/DiagLog.h"
#include "app/pipeline/RecentsWatcher2.h"
#include "app/uicommon/PanelControl.h"
#include "app/tiles/EjectVolume.h"
#include "app/fileops/TileActions.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/viewmodel/ViewModelHost.h"
#include "app/uicommon/DesktopRefusal.h"

#include "Divodizara/system/FolderAccess.h"
#include "Pavane/foundation/Localization.h"
#include "Pavane/foundation/WindowAccess.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SymbolIcons.h"

#include <QFrame>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace lumbra {

namespace {

// QFrame::Plain draws the line in the palette's WindowText colour, so that is the role faded here;
// the copied colour keeps its hue and gets 12 % opacity. The parent owns the line.
QFrame* makeDivider(QWidget* parent, Qt::Orientation orientation) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.12f);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

// The top bar's controls stand in front of its drag area. Qt hands a press nobody in front takes
// to the parent, never to a sibling behind, so the front itself passes its bare presses (and the
// pointer's moves while the button is held) on to the drag area; the controls keep theirs.
class TopBarFront : public QWidget {
public:
    TopBarFront(pavane::DragWndView* drag, QWidget* parent) : QWidget(parent), drag_(drag) {}

protected:
    // Accepting the press makes Qt send the moves and the release of this drag here too. The other
    // buttons go to QWidget, which ignores them, so they travel on to the parent.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        event->accept();
        drag_->armMove(event->globalPosition());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        event->accept();
        // A move event carries no single button, so the held ones are read from buttons().
        if (event->buttons() & Qt::LeftButton) drag_->followPointer(event->globalPosition());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        drag_->endMove();
    }

private:
    // Not owned: the drag view is a child of the same top bar and is made before this widget.
    pavane::DragWndView* drag_;
};

// Stands in when the services bring no hideMainWindow. The panel is looked up at each call, so one
// that appears after the view was built is found; with none the call does nothing.
void hideMainWindowOfTheDelegate(const std::string& reason) {
    if (PanelControl* panel = PanelControl::current()) panel->hidePanel(reason);
}

}  // namespace

// Sets the five required references and leaves the remaining members at their defaults, which the
// constructor then replaces, except for access and caches.
RecentsWndView::Services RecentsWndView::sharedServices(MainViewModel& model, RecentsModel& recents,
                                                        SelectionHolder& selection, RefreshGate& gate, Config& config) {
    return {model, recents, selection, gate, config};
}

// The peers have to be settled before the build methods run, because these dereference some of
// them (the appearance) and copy others into closures. The access and caches pointers may stay
// null, so code that uses them must allow for that.
RecentsWndView::RecentsWndView(Services services, QWidget* parent) : QWidget(parent), s_(services) {
    s_.theme = s_.theme ? s_.theme : &ThemeViewModel::shared();
    s_.cache = s_.cache ? s_.cache : &LBCollectionCache::shared();
    s_.drops = s_.drops ? s_.drops : &DropProgressTracker::shared();
    s_.diagLog = s_.diagLog ? s_.diagLog : &DiagLog::shared();
    s_.appearance = s_.appearance ? s_.appearance : &platform::Appearance::shared();
    if (!s_.hideMainWindow) s_.hideMainWindow = hideMainWindowOfTheDelegate;
    setObjectName(QStringLiteral("RecentsWndView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTopBar();
    buildGridArea();
    buildFooter();
    column->addWidget(topBar_);
    column->addWidget(gridArea_, 1);
    column->addWidget(footer_);

    // Published values are announced before they are stored; handlers use the announced value.
    bool firstKind = true;
    // The first value delivered is skipped, so subscribing takes no lock; each later one begins a
    // switch. The flag lives inside the closure, which is why the lambda is mutable. The bag is
    // the last member declared and so the first destroyed, which ends the subscriptions before the
    // other members go.
    bag_.insert(s_.recents.fileFilterMode.publisher().sink([this, firstKind](const FileFilterMode&) mutable {
        if (std::exchange(firstKind, false)) return;
        beginTabSwitch();
    }));
    // This report belongs to the class and not to the model held here, so it can come without a
    // switch of this view; finishTabSwitch() sorts those out by its count.
    bag_.insert(RecentsModel::displayedSettled().sink([this](const FileFilterMode&) { finishTabSwitch(); }));
    bool firstList = true;
    // Here too the first list is skipped, so that subscribing alone does not end a refresh that is
    // still running.
    bag_.insert(s_.recents.recentsDisplayedPublished.publisher().sink(
        [this, firstList](const SharedURLList& list) mutable {
            if (std::exchange(firstList, false)) return;
            displayedListChanged(list);
        }));
    // The picker reads the mode back from the model through its binding. Refreshed at once it
    // would still read the old mode, since the new one is announced before it is stored; a turn
    // later the value is there.
    bag_.insert(s_.model.wndDisplayMode.publisher().sink([this](const MainWndMode&) {
        if (modePicker_) onNextTurn([this] { modePicker_->refresh(); });
    }));
    bag_.insert(s_.model.actionRefreshing.publisher().sink([this](const bool& on) { dimming_->setVisible(on); }));
    bag_.insert(s_.model.topDividerShown.publisher().sink([this](const bool& on) { topDivider_->setVisible(on); }));
    bag_.insert(s_.model.errorBanner.publisher().sink([this](const std::optional<LBErrorBanner>& b) {
        // The banner may be the sender (its hide item): swap on the next turn.
        onNextTurn([this, b] { showBanner(b); });
    }));
    bag_.insert(s_.model.copyProgress.publisher().sink(
        [this](const std::optional<CopyProgress>& progress) { showCopyProgress(progress); }));
    bag_.insert(s_.model.progressStage.publisher().sink(
        [this](const ProgressStage& stage) { progressButton_->setStage(stage); }));
}

// The closures passed in hold a bare pointer to the view. The QPointer is checked just before they
// run, so work queued by a view that has since been destroyed is dropped. It is also what lets a
// widget ask for its own removal from inside its own handler.
void RecentsWndView::onNextTurn(std::function<void()> work) {
    platform::DispatchQueue::main()->async([self = QPointer<RecentsWndView>(this), work = std::move(work)] {
        if (self) work();
    });
}

// Two layers fill the same rectangle: the drag view and, before it, the controls. The drag view is
// made first because the front layer needs its pointer.
void RecentsWndView::buildTopBar() {
    topBar_ = new QWidget(this);
    topBar_->setObjectName(QStringLiteral("topBar"));
    // One line of controls at least; more when they wrap (the bar's height follows its width).
    topBar_->setMinimumHeight(topBarHeight);
    auto* stack = new QStackedLayout(topBar_);
    // With the default mode the layout would show one layer and hide the other; StackAll keeps
    // both visible.
    stack->setStackingMode(QStackedLayout::StackAll);
    topBarDrag_ = new pavane::DragWndView(false, topBar_);
    auto* drag = topBarDrag_;
    auto* front = new TopBarFront(drag, topBar_);
    front->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* col = new QVBoxLayout(front);
    col->setContentsMargins(22, 0, 22, 0);
    col->setSpacing(0);
    // The filter bar on the left, the mode picker and the search field at the right end; a bar too
    // narrow for all of them in one line puts the picker and the field under the filters, and the
    // filters in more lines when they need it, so every control stays whole on the panel.
    auto* row = new WrappingRow(nullptr, 17, 6);
    row->setContentsMargins(0, 10, 0, 0);
    filterPanel_ = new FileFilterPanel(s_.recents, s_.config, front);
    row->addWidget(filterPanel_);
    auto* trailing = new QWidget(front);
    trailing->setObjectName(QStringLiteral("topBarTrailing"));
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(0);
    auto& model = s_.model;
    // The local reference names the model itself, so the closures stay valid after this method
    // returns, for as long as the model lives. The picker keeps no mode of its own through this
    // binding: it reads and writes the model's.
    modePicker_ = new WindowModePicker(
        pavane::Binding<MainWndMode>{[&model] { return model.wndDisplayMode.get(); },
                                     [&model](MainWndMode mode) { model.wndDisplayMode.set(mode); }},
        trailing, platform::LookSwitch::shared(), *s_.appearance);
    trailingRow->addWidget(modePicker_);
    trailingRow->addSpacing(17);
    searchField_ = new SearchFieldView(s_.recents, s_.model, s_.selection, trailing);
    trailingRow->addWidget(searchField_);
    row->addWidget(trailing);
    row->setAlignment(trailing, Qt::AlignRight);
    col->addLayout(row);
    col->addStretch(1);
    topDivider_ = makeDivider(front, Qt::Horizontal);
    topDivider_->setObjectName(QStringLiteral("topDivider"));
    // Hidden until the scroll handler in buildGridArea() reports an offset above zero through
    // topDividerShown.
    topDivider_->setVisible(false);
    col->addWidget(topDivider_);
    // The bare parts of the bar pass presses to the drag view behind (TopBarFront).
    front->setAttribute(Qt::WA_NoSystemBackground, true);
    stack->addWidget(front);
    stack->addWidget(drag);
    // The drag view covers the controls' whole area, so if it lay in front it would take their
    // presses.
    front->raise();
    col->setContentsMargins(22, 0, 22, 0);
}

// A layout without a height that depends on its width answers -1, which the maximum turns into 42;
// a wrapped bar that asks for 70 gets 70.
int RecentsWndView::topBarHeightForWidth(int width) const {
    return std::max(topBarHeight, topBar_->heightForWidth(width));
}

// The probe is made by the constructor, so it exists before a show event can arrive. Showing arms
// it and hiding disarms it, so an armed probe does not carry over from one show to the next.
void RecentsWndView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    firstTiles_->arm();
}

void RecentsWndView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    firstTiles_->disarm();
}

// The grid is given no view model as such, only a Config of closures, publishers and pointers. The
// closures refer to the models and read them when called, so they see current values and need the
// models to outlive the grid.
void RecentsWndView::buildGridArea() {
    gridArea_ = new QWidget(this);
    auto* stack = new QStackedLayout(gridArea_);
    stack->setStackingMode(QStackedLayout::StackAll);
    auto& recents = s_.recents;
    auto& model = s_.model;
    LBCollectionView::Config config;
    config.action = model.lbAction.eraseToAnyPublisher();
    config.factory = [this](const std::optional<platform::URL>& url, int index, SelectionHolder&, QWidget* reusable) {
        return makeGridCell(url, index, reusable);
    };
    // This is only the starting content; later lists reach the grid through the model closures and
    // publishers below.
    config.items = NSCollectionController::urlArrayFromSequence(recents.recentsDisplayed());
    config.selectionHolder = &s_.selection;
    // The return type is spelled out because a lambda would otherwise return a copy, and the
    // reference handed on would then point to a vector that is already gone.
    config.model.displayed = [&recents]() -> const std::vector<platform::URL>& { return recents.recentsDisplayed(); };
    config.model.index = [&recents](const ItemID& id) { return recents.index(id); };
    config.model.displayedReplaced = RecentsModel::displayedReplaced().eraseToAnyPublisher();
    // Translates the model's payload into the grid's own type: the renamed ids go over unchanged,
    // and each old and new pair becomes one entry in the same order.
    config.model.renames = RecentsModel::lightweightRenames().map([](const LightweightRenamePayload& payload) {
        GridRenames renames{payload.renamedIDs, {}};
        for (const auto& pair : payload.mapping) renames.mapping.emplace_back(pair.old, pair.new_);
        return renames;
    });
    config.model.filterText = [&recents] { return recents.filterStr.get(); };
    // Ends a refresh the way displayedListChanged() does. Whichever of the two comes first clears
    // the flag, and the other then returns without touching the progress stage.
    config.model.endActionRefresh = [&model] {
        if (!model.actionRefreshing.get()) return;
        model.actionRefreshing.set(false);
        model.progressStage.set(ProgressStage{});
    };
    config.model.isLargeMode = [&model] { return model.wndDisplayMode.get() == MainWndMode::large; };
    config.model.recordDroppedFiles = [&recents](const platform::URL& destination,
                                                 const std::vector<std::pair<platform::URL, platform::URL>>& pairs,
                                                 bool copied) { recents.recordDroppedFiles(destination, pairs, copied); };
    config.model.warmPaths = [&recents] { return recents.protectedTilePaths(); };
    // The grid works on the view's gate, settings, tile records and access model, and a drop's copy
    // shows in this window's footer.
    config.services.refreshGate = &s_.gate;
    config.services.config = &s_.config;
    config.services.tileCache = s_.cache;
    config.services.access = s_.access;
    config.services.copyProgress = &model.copyProgress;
    grid_ = new LBCollectionView(std::move(config), gridArea_);
    grid_->collectionView()->setAccessibleName(pavane::localizedQString("main_window_grid"));
    // The model is written only when the answer changes: scrolling from 0 to 1 announces true,
    // going on from 1 to 50 announces nothing, and coming back to 0 announces false.
    connect(grid_->collectionView()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int offset) {
        if (s_.model.topDividerShown.get() != (offset > 0)) s_.model.topDividerShown.set(offset > 0);
    });
    stack->addWidget(grid_);
    firstTiles_ = new FirstTilesProbe(grid_, this);
    dimming_ = new QWidget(gridArea_);
    dimming_->setObjectName(QStringLiteral("refreshDimming"));
    // A plain QWidget paints no background unless it is told to. The alpha of 84 out of 255 gives
    // the 33 % black.
    dimming_->setAutoFillBackground(true);
    QPalette p = dimming_->palette();
    p.setColor(QPalette::Window, QColor(0, 0, 0, 84));
    dimming_->setPalette(p);
    dimming_->setVisible(false);
    stack->addWidget(dimming_);
    // In this stacking mode the layout keeps its current widget on top, and that is the grid,
    // added first. Without the raise the dimming would lie behind it and neither darken it nor
    // take its clicks.
    dimming_->raise();
}

void RecentsWndView::buildFooter() {
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeDivider(content, Qt::Horizontal));
    footerRow_ = new QHBoxLayout();
    footerRow_->setContentsMargins(22, 0, 22, 0);
    // Shared by the path bar and the error banner; showBanner() shows one and hides the other. Its
    // stretch of 1 takes the spare width and keeps the rest of the footer at the right edge.
    leftSlot_ = new QWidget(content);
    auto* left = new QHBoxLayout(leftSlot_);
    left->setContentsMargins(0, 0, 0, 0);
    PathStackView::Services pathServices;
    // Called once, here, while a tile asks for new hooks each time its menu opens. What the hooks
    // copy, such as hideMainWindow, must therefore be set before the footer is built.
    pathServices.menu = tileMenuHooks();
    pathServices.showNoAccess = [](const platform::URL& u) { AccessViewModel::showNoAccessAlert(u); };
    pathServices.isReadable = [](const platform::URL& u) { return divodizara::isSandboxAccessible(u); };
    pathServices.isLightAppearance = [] { return Oru::isLightAppearance(); };
    pathServices.accentColor = [] { return Oru::accentColor(); };
    // Hands out the address of the model's list, so the path bar reads the current list at each
    // call and holds no copy.
    pathBar_ = new PathStackView(
        s_.selection, [this]() -> const std::vector<platform::URL>* { return &s_.recents.recentsDisplayed(); },
        std::move(pathServices), leftSlot_);
    pathBar_->setObjectName(QStringLiteral("PathStackView"));
    left->addWidget(pathBar_);
    footerRow_->addWidget(leftSlot_, 1);
    footerRow_->addSpacing(30);
    // Besides being drawn while a copy runs, this divider marks the place where showCopyProgress()
    // inserts its view, so it stays in the row even when hidden.
    copyDivider_ = makeDivider(content, Qt::Vertical);
    copyDivider_->setFixedHeight(16);
    copyDivider_->setVisible(false);
    progressButton_ = new ProgressButtonNew(content, *s_.appearance);
    footerRow_->addWidget(copyDivider_);
    footerRow_->addSpacing(4);
    footerRow_->addWidget(progressButton_);
    footerRow_->addSpacing(8);
    footerRow_->addWidget(new SettingsBtn(content));
    col->addLayout(footerRow_, 1);
    footer_ = new EventBlockingContainer(content, this);
    footer_->setFixedHeight(footerHeight);
}

// The old banner goes first in every case, so a new error replaces the one shown and null just
// removes it. The path bar is visible exactly when there is no banner.
void RecentsWndView::showBanner(const std::optional<LBErrorBanner>& banner) {
    if (banner_) {
        // The deletion waits for the event loop, so hiding is what frees the slot right away;
        // otherwise the old and the new banner would share it for a moment.
        banner_->hide();
        banner_->deleteLater();
        banner_ = nullptr;
    }
    if (banner) {
        // The error is copied into the report closure, because the reference passed in is not good
        // beyond this call.
        auto* view = new ErrorBanner(
            *banner, [this, b = *banner] { reportError(b); }, [this] { dismissErrorBanner(); }, leftSlot_);
        leftSlot_->layout()->addWidget(view);
        banner_ = view;
    }
    pathBar_->setVisible(!banner);
}

// The first progress makes the view, later ones update it and null removes it: two progress values
// followed by null make one view, update it once and delete it.
void RecentsWndView::showCopyProgress(const std::optional<CopyProgress>& progress) {
    if (!progress) {
        if (copyView_) {
            copyView_->hide();
            copyView_->deleteLater();
            copyView_ = nullptr;
        }
        copyDivider_->setVisible(false);
        return;
    }
    if (copyView_) {
        copyView_->setProgress(*progress);
    } else {
        // The cancel goes to the running drop copy (nothing when none runs).
        copyView_ = new CopyProgressView(*progress, [drops = s_.drops] { drops->cancel(); }, footer_->content());
        // The place is looked up each time because it moves. The divider starts at index 2, after
        // the left slot and a spacing. If a new copy starts while the last view still waits for
        // its deletion, that view holds index 2 and the divider is at 3.
        const int at = footerRow_->indexOf(copyDivider_);
        footerRow_->insertWidget(at, copyView_);
    }
    copyDivider_->setVisible(true);
}

namespace {

// The eject of a volume's tile (its button or its menu entry): the selection moves to the volume's
// neighbour once it is gone.
void ejectFromTile(const platform::URL& volume, RecentsModel& recents, SelectionHolder& selection, DiagLog& diagLog) {
    EjectServices services;
    services.log = &diagLog;
    // This can run after the function has returned, so it refers to the models, which outlive the
    // view, and reads the displayed list at that time.
    services.selectNeighbour = [&recents, &selection](const platform::URL& url) {
        selectNeighbour(url, recents.recentsDisplayed(), selection);
    };
    ejectVolume(volume, std::move(services));
}

}  // namespace

// Made anew for each new tile, while a tile that is rebound keeps the services it got first. What
// can change should therefore sit in a closure that reads it on demand.
FileTileServices RecentsWndView::tileServices() {
    auto& model = s_.model;
    auto& recents = s_.recents;
    auto& selection = s_.selection;
    FileTile::Services services;
    services.filterStr = [&recents] { return recents.filterStr.get(); };
    services.isLightAppearance = [] { return Oru::isLightAppearance(); };
    services.mutedColor = [] { return Oru::mutedColor(); };
    services.commitRename = [&model](const platform::URL& url, const std::string& name) { model.commitRename(url, name); };
    services.focusGrid = [&model] { model.lbAction.send(LBCAction::MakeFirstResponder()); };
    services.eject = [&recents, &selection, diagLog = s_.diagLog](const platform::URL& url) {
        ejectFromTile(url, recents, selection, *diagLog);
    };
    // Only the pointer is captured, and the choice between it and the shared model is made when
    // the closure runs.
    services.askAccess = [access = s_.access](const platform::URL& url) {
        (access ? *access : AccessViewModel::shared()).askAccessForNewDrive(url);
    };
    services.isReadable = [](const platform::URL& u) { return ViewModelHost::current().isReadable(u); };
    // Asked once, when the services are made, unlike the closures above.
    services.reduceMotion = s_.appearance->reduceMotion();
    // The tiles' pictures and records come from the view's own tile cache, as their cells' records do.
    services.cache = s_.cache;
    return services;
}

// The info, rename, copy and delete hooks take no item: they act on the selection. Reveal and
// eject act on the URL they are given.
CtxMenuHooks RecentsWndView::tileMenuHooks() {
    auto& model = s_.model;
    auto& recents = s_.recents;
    auto& selection = s_.selection;
    CtxMenuHooks hooks;
    hooks.holder = &selection;
    hooks.caches = s_.caches;
    // No return type is given, so this returns a copy, which the caller can walk through while the
    // model's list changes.
    hooks.displayed = [&recents] { return recents.recentsDisplayed(); };
    hooks.showInfo = [&model] { model.showInfoForSelection(); };
    hooks.renameSelection = [&model] { model.beginRenameOfSelection(); };
    hooks.copySelection = [&model] { model.copySelectedFiles(); };
    hooks.deleteSelection = [&model] { model.deleteSelectedFiles(); };
    hooks.addShareMenu = [](platform::Menu& menu, const std::vector<platform::URL>& urls) {
        ShareMenuButton(urls).addTo(menu);
    };
    hooks.reveal = [](const platform::URL& url) { ViewModelHost::current().revealInFileManager(url); };
    hooks.eject = [&recents, &selection, diagLog = s_.diagLog](const platform::URL& url) {
        ejectFromTile(url, recents, selection, *diagLog);
    };
    hooks.hideMainWindow = s_.hideMainWindow;
    // The number must be one of PrefTab's values, as it is cast unchecked. Without a current panel
    // nothing opens.
    hooks.openSettings = [](int tab) {
        if (PanelControl* panel = PanelControl::current()) panel->openSettings(static_cast<PrefTab>(tab));
    };
    hooks.actions.config = &s_.config;
    hooks.actions.holder = &selection;
    // Copies the closure set above, so this line has to come after that assignment.
    hooks.actions.displayed = hooks.displayed;
    hooks.actions.beginActionRefresh = [&model] { model.beginActionRefresh(); };
    // The watcher's list republished: its subscribers group the grid anew.
    hooks.actions.regroup = [&recents] {
        if (auto watcher = recents.recentsWatcher) watcher->allRecentsNotFiltred.set(watcher->allRecentsNotFiltred.get());
    };
    return hooks;
}

// Returns `reusable` itself when its kind fits, and otherwise a new widget without a parent. A
// filler for an empty place and a tile for a file are kept; a filler where a file is wanted, or a
// tile where padding is wanted, leads to a new cell. A null `reusable` fails both casts and also
// gives a new one.
QWidget* RecentsWndView::makeGridCell(const std::optional<platform::URL>& url, int, QWidget* reusable) {
    if (!url) {
        if (auto* filler = qobject_cast<FileTileEmpty*>(reusable)) return filler;
        return new FileTileEmpty(130);
    }
    // A cell that showed a file keeps its tile and rebinds it (made and destroyed per item, tiles
    // cost a tab switch much of its time); the menu below reads the tile's item when it opens.
    if (auto* reused = dynamic_cast<FileTile*>(reusable)) {
        reused->rebind(*url, s_.cache->meta(*url));
        return reused;
    }
    auto* tile = new FileTile(*url, s_.selection, s_.cache->meta(*url), tileServices());
    tile->setContextMenuPolicy(Qt::CustomContextMenu);
    // Connected once, when the tile is made. Rebinding needs no new connection, because the
    // handler asks the tile for its URL each time.
    connect(tile, &QWidget::customContextMenuRequested, tile, [this, tile](const QPoint& at) {
        platform::Menu menu;
        Oru::applyColorTheme(&menu, s_.theme->colorTheme.get());
        // Made as it opens, so it shows the selection, the file system and the overrides of now.
        FileTileCtxMenu(s_.cache->meta(tile->url()), tileMenuHooks()).populate(menu);
        menu.popUp(tile->mapToGlobal(at));
    });
    return tile;
}

// Two quick changes take two locks and need two settled reports: the count goes 1, 2, then 1 after
// the first report, and the gate keeps a lock until the second brings it to 0.
void RecentsWndView::beginTabSwitch() {
    s_.gate.lock(RefreshGate::LockReason::tabSwitch);
    s_.gate.pendingScrollToTop = true;
    ++pendingTabSwitches_;
}

void RecentsWndView::finishTabSwitch() {
    // One settle report frees one of this view's locks; reports without a pending switch (a time
    // scope change, a list that settles again) free nothing.
    if (pendingTabSwitches_ <= 0) return;
    // The count goes down before the gate is asked, so a lock that is already gone from the gate
    // neither leaves this view waiting nor gets released twice.
    --pendingTabSwitches_;
    if (s_.gate.lockCount(RefreshGate::LockReason::tabSwitch) < 1) return;
    const auto& displayed = s_.recents.recentsDisplayed();
    // Set before the unlock, so that an update the release sets off finds the selection waiting.
    // An empty list parks an empty set. With two switches pending, the second report overwrites
    // what the first one parked.
    s_.gate.pendingSelectionUpdate =
        displayed.empty() ? std::set<platform::URL>{} : std::set<platform::URL>{displayed.front()};
    // The grid scrolls to the top at its next item update (pendingScrollToTop).
    s_.gate.unlock(RefreshGate::LockReason::tabSwitch);
}

// The list's content does not matter here, only that it changed. Clearing the flag hides the
// dimming through its subscription. When no refresh is awaited the progress stage is left as it
// is.
void RecentsWndView::displayedListChanged(const std::vector<platform::URL>&) {
    if (s_.model.actionRefreshing.get()) {
        s_.model.actionRefreshing.set(false);
        s_.model.progressStage.set(ProgressStage{});
    }
}

// The report's text goes into a support mail link, which is opened with this view's window; the
// result is dropped, so nothing here reacts to it.
void RecentsWndView::reportError(const LBErrorBanner& banner) {
    (void)openLink(openSupportMail("bug", composeErrorReport(banner)), window());
}

// Only the model changes here. The banner goes a turn later through the subscription, so its own
// button can call this.
void RecentsWndView::dismissErrorBanner() { s_.model.errorBanner.set(std::nullopt); }

// The view itself draws nothing; what is seen comes from its child widgets.
void RecentsWndView::paintEvent(QPaintEvent*) {}

}  // namespace lumbra
