// The main window's views offscreen: the tab switch and the refresh gate, the window-mode keys, the
// footer's pieces and the time-scope menu, on models of each test's own.

#include "app/base/Config.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/mainwindow/CopyProgressView.h"
#include "app/mainwindow/ErrorBanner.h"
#include "app/mainwindow/FileFilterPanel.h"
#include "app/mainwindow/FilterButton.h"
#include "app/grid/LBCollectionView.h"
#include "app/base/MainWndMode.h"
#include "app/mainwindow/MainView.h"
#include "app/mainwindow/MainWndBlock.h"
#include "app/mainwindow/Oru.h"
#include "app/mainwindow/ProgressButtonNew.h"
#include "app/mainwindow/RecentsScopeMenu.h"
#include "app/mainwindow/RecentsWndView.h"
#include "app/mainwindow/SearchFieldView.h"
#include "app/base/ThemeViewModel.h"
#include "app/mainwindow/WindowModePicker.h"
#include "app/mainwindow/tests/PanelViewFixture.h"
#include "app/model/LBCollectionCache.h"
#include "app/pipeline/RecentsStore.h"
#include "app/tiles/FileTile.h"
#include "app/tiles/FileTileCtxMenu.h"
#include "app/tiles/FilePreviewVM.h"
#include "app/tiles/ThumbnailLoader.h"
#include "app/viewmodel/tests/ScriptedHost.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/startup/EngineServices.h"

#include "Pavane/foundation/WindowAccess.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/files/ThumbnailCache.h"
#include "platform/testsupport/TempHome.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/LookSwitch.h"
#include "platform/ui/Pasteboard.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using lumbra::FileFilterMode;
using lumbra::MainViewModel;
using lumbra::RecentsModel;
using lumbra::RefreshGate;
using lumbra::SelectionHolder;
using platform::URL;

URL file(const std::string& name) { return URL::fileURLWithPath("/home/u/Pictures/" + name, false); }

using MainWindowViews = lumbra::test::PanelViewFixture;

// The kind changes, the list does not: before the mend the lock stayed until an unrelated list
// change, and the grid deferred every selection meanwhile.
TEST_F(MainWindowViews, EachKindChangeFreesItsLockOnceTheModelSettles) {
    auto& v = make();
    auto& gate = RefreshGate::shared();

    recents.fileFilterMode.set(FileFilterMode::video);  // empty before and after
    EXPECT_EQ(gate.lockCount(RefreshGate::LockReason::tabSwitch), 1);
    EXPECT_TRUE(gate.pendingScrollToTop);
    platform::test::drainMainQueue();
    EXPECT_FALSE(gate.isLocked());

    recents.fileFilterMode.set(FileFilterMode::audio);  // still empty
    platform::test::drainMainQueue();
    EXPECT_FALSE(gate.isLocked());

    // The images list of the list state: what the model shows for the kind.
    auto& state = store.mutableState();
    state.categories[FileFilterMode::images] = {file("a.png"), file("b.png")};
    state.freshGeneration[FileFilterMode::images] = state.generation;
    recents.fileFilterMode.set(FileFilterMode::images);
    platform::test::drainMainQueue();
    EXPECT_FALSE(gate.isLocked()) << gate.lockDescription();
    EXPECT_EQ(SelectionHolder::shared().selection.get(), std::set<URL>{file("a.png")});
    EXPECT_EQ(v.pendingTabSwitches(), 0);

    // With the gate free a later selection (a click) is taken at once, not parked.
    SelectionHolder::shared().setSelection({file("b.png")});
    recents.setRecentsDisplayed({file("a.png"), file("b.png"), file("c.png")});
    platform::test::drainMainQueue();
    EXPECT_EQ(SelectionHolder::shared().selection.get(), std::set<URL>{file("b.png")});
    EXPECT_EQ(gate.lockCount(RefreshGate::LockReason::tabSwitch), 0);

    // The model's delayed warm-ups of the other kinds' pictures run (as they do when the test is
    // slow) on the test's own queue, and end with the test.
    clock->advanceSeconds(1);
    platform::test::drainMainQueue();
}

TEST_F(MainWindowViews, TwoQuickSwitchesHoldTwoLocksUntilTwoSettles) {
    auto& v = make();
    auto& gate = RefreshGate::shared();
    recents.fileFilterMode.set(FileFilterMode::video);
    recents.fileFilterMode.set(FileFilterMode::audio);
    EXPECT_EQ(gate.lockCount(RefreshGate::LockReason::tabSwitch), 2);
    EXPECT_EQ(v.pendingTabSwitches(), 2);
    platform::test::drainMainQueue();
    EXPECT_EQ(gate.lockCount(RefreshGate::LockReason::tabSwitch), 0);
    EXPECT_EQ(v.pendingTabSwitches(), 0);

    // A settle report without a switch of this view (a scope change) frees nothing and never
    // takes a count below zero, nor another reason's lock.
    gate.lock(RefreshGate::LockReason::drag);
    RecentsModel::displayedSettled().send(FileFilterMode::audio);
    recents.recentsTimeScope.set(lumbra::RecentsTimeScope::d7);
    platform::test::drainMainQueue();
    EXPECT_EQ(gate.lockCount(RefreshGate::LockReason::tabSwitch), 0);
    EXPECT_EQ(gate.lockCount(RefreshGate::LockReason::drag), 1);
    gate.unlock(RefreshGate::LockReason::drag);
}

TEST_F(MainWindowViews, AListChangeEndsAUserActionsRefresh) {
    auto& v = make();
    model.actionRefreshing.set(true);
    model.progressStage.set({true, 0.1, "_"});
    EXPECT_FALSE(v.dimmingLayer()->isHidden());
    EXPECT_FALSE(v.progressButton()->isHidden());
    recents.setRecentsDisplayed({file("a.png")});
    platform::test::drainMainQueue();
    EXPECT_FALSE(model.actionRefreshing.get());
    EXPECT_EQ(model.progressStage.get(), lumbra::ProgressStage{});
    EXPECT_TRUE(v.dimmingLayer()->isHidden());
    EXPECT_TRUE(v.progressButton()->isHidden());
}

TEST_F(MainWindowViews, CellsAreNamedByTheItemsAndFillersAreSilent) {
    auto& v = make();
    std::unique_ptr<QWidget> picture(v.makeGridCell(file("Harbour at dusk.png"), 0));
    std::unique_ptr<QWidget> folder(v.makeGridCell(URL::fileURLWithPath("/home/u/Desktop/Project Alpha", true), 1));
    // The tile's one accessibility element starts with the item's name (its facts follow).
    const auto spoken = [](QWidget& tile) { return QAccessible::queryAccessibleInterface(&tile)->text(QAccessible::Name); };
    EXPECT_TRUE(spoken(*picture).startsWith(QStringLiteral("Harbour at dusk.png"))) << spoken(*picture).toStdString();
    EXPECT_TRUE(spoken(*folder).startsWith(QStringLiteral("Project Alpha"))) << spoken(*folder).toStdString();
    std::unique_ptr<QWidget> filler(v.makeGridCell(std::nullopt, 3));
    EXPECT_TRUE(filler->accessibleName().isEmpty());
    EXPECT_EQ(v.grid()->collectionView()->accessibleName(), QStringLiteral("Recent files"));
}

// Every entry of a tile's menu and the tile's own hooks reach the main view model's commands (on
// the selection) or the access view model; before the wiring they did nothing.
TEST_F(MainWindowViews, TileMenuEntriesAndTileHooksReachTheCommands) {
    lumbra::test::ScriptedHost host;
    auto& v = make();
    const URL item = URL::fileURLWithPath(platform::test::writeFile("Pictures/Harbour at dusk.png", "png"), false);
    recents.setRecentsDisplayed({item});
    platform::test::drainMainQueue();
    auto& holder = SelectionHolder::shared();
    holder.setSelection({item});

    const auto entries = lumbra::FileTileCtxMenu(lumbra::LBCollectionCache::shared().meta(item), v.tileMenuHooks()).entries();
    auto find = [&](const std::string& key) -> const lumbra::CtxEntry* {
        for (const auto& e : entries)
            if (e.titleKey == key) return &e;
        return nullptr;
    };
    struct Row {
        const char* key;
        std::function<bool()> done;
    } rows[] = {
        {"main_window_context_menu_show_in_finder", [&] { return host.revealed == std::vector<URL>{item}; }},
        {"main_window_context_menu_get_info", [&] { return host.infos == std::vector<URL>{item}; }},
        {"main_window_context_copy", [&] { return host.copied == std::vector<std::vector<URL>>{{item}}; }},
        {"main_window_context_move_to_bin", [&] { return host.binned == std::vector<std::vector<URL>>{{item}}; }},
        {"main_window_context_rename", [&] { return holder.renamingURL.get() == item; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        const auto* entry = find(row.key);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->action);
        entry->action();
        EXPECT_TRUE(row.done());
    }

    // The rename field's commit ends the rename (the name is unchanged, so the file stays).
    auto services = v.tileServices();
    ASSERT_TRUE(services.commitRename);
    services.commitRename(item, "Harbour at dusk.png");
    EXPECT_FALSE(holder.renamingURL.get().has_value());
    EXPECT_TRUE(std::filesystem::exists(item.path()));
    // The lock of an unreadable volume asks for access to it.
    const URL volume = URL::fileURLWithPath("/media/u/Backup", true);
    host.unreadable.insert(volume.path());
    ASSERT_TRUE(services.askAccess);
    services.askAccess(volume);
    ASSERT_EQ(host.modals.size(), 1u);
    EXPECT_NE(host.modals[0].messageText.find("Backup"), std::string::npos) << host.modals[0].messageText;
    EXPECT_TRUE(services.eject);
}

// The footer: banner or path bar on the left; copy view and its divider only while a copy runs.
TEST_F(MainWindowViews, FooterShowsBannerAndCopyIndependently) {
    auto& v = make();
    struct Row {
        bool banner, copy;
    };
    for (Row row : {Row{false, false}, Row{true, false}, Row{false, true}, Row{true, true}}) {
        SCOPED_TRACE(testing::Message() << "banner " << row.banner << " copy " << row.copy);
        model.errorBanner.set(row.banner ? std::optional(lumbra::LBErrorBanner{"disk full", {}, {}, "NSPOSIXErrorDomain", 28})
                                         : std::nullopt);
        model.copyProgress.set(row.copy ? std::optional(lumbra::CopyProgress{"Copying", "3 files", 0.5}) : std::nullopt);
        platform::test::drainMainQueue();
        EXPECT_EQ(v.errorBanner() != nullptr, row.banner);
        EXPECT_EQ(v.pathBarPlace()->isHidden(), row.banner);
        EXPECT_EQ(v.copyProgressView() != nullptr, row.copy);
        EXPECT_EQ(!v.copyDivider()->isHidden(), row.copy);
    }
    // The banner's hide button brings the path bar back.
    ASSERT_NE(v.errorBanner(), nullptr);
    v.errorBanner()->dismissButton()->click();
    platform::test::drainMainQueue();
    EXPECT_EQ(model.errorBanner.get(), std::nullopt);
    EXPECT_EQ(v.errorBanner(), nullptr);
    EXPECT_FALSE(v.pathBarPlace()->isHidden());
}

TEST_F(MainWindowViews, BannerTextIsOneLineOfPlainTextAndCopiesExactlyTheMessage) {
    const std::string message = "line one\nline <b>two</b>\r\t\xff end";
    lumbra::ErrorBanner banner({message, {}, {}, "D", 1}, {}, {});
    banner.resize(400, 30);
    const QString shown = lumbra::ErrorBanner::displayMessage(message);
    EXPECT_FALSE(shown.contains(u'\n'));
    EXPECT_FALSE(shown.contains(u'\r'));
    EXPECT_TRUE(shown.contains(QChar(0xFFFD)));
    EXPECT_TRUE(shown.contains(QStringLiteral("<b>two</b>")));
    EXPECT_EQ(banner.textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(banner.textLabel()->toolTip(), QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
    banner.copyMessage();
    EXPECT_EQ(platform::Pasteboard::general().string().value_or(""),
              QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())).toStdString());

    EXPECT_EQ(lumbra::ErrorBanner::glyphColor(true), QColor::fromRgbF(1.0f, 0.84f, 0.04f));
    EXPECT_EQ(lumbra::ErrorBanner::glyphColor(false), QColor::fromRgbF(0.627f, 0.376f, 0.0f));
}

TEST(MainWindowCopyProgress, PercentRoundsHalfAwayAndOddFractionsAreIndeterminate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double fraction;
        const char* text;
    };
    for (Row row : {Row{0, "0%"}, Row{0.004, "0%"}, Row{0.005, "1%"}, Row{0.995, "100%"}, Row{0.999, "100%"},
                    Row{1.5, "150%"}, Row{-1, ""}, Row{nan, ""}, Row{INFINITY, ""}}) {
        SCOPED_TRACE(row.fraction);
        EXPECT_EQ(lumbra::CopyProgressView::percentText(row.fraction).toStdString(), row.text);
        lumbra::CopyProgressView view({"Copying", "a", row.fraction}, {});
        const bool indeterminate = std::string(row.text).empty();
        EXPECT_EQ(view.bar()->maximum() == 0, indeterminate);
        EXPECT_EQ(view.percentLabel()->isHidden(), indeterminate);
        if (!indeterminate) {
            EXPECT_LE(view.bar()->value(), view.bar()->maximum());
        }
    }
}

TEST(MainWindowCopyProgress, CancelRunsTheHandler) {
    int cancels = 0;
    lumbra::CopyProgressView view({"Moving", "x", 0.3}, [&] { ++cancels; });
    view.cancelButton()->click();
    EXPECT_EQ(cancels, 1);
    lumbra::CopyProgressView orphan({"Moving", "x", 0.3}, {});
    orphan.cancelButton()->click();  // no handler: nothing happens
}

// Keys × panel active: the mode, the height, whether the key is swallowed, what is stored.
TEST_F(MainWindowViews, WindowModeKeys) {
    lumbra::MainView root(services(), lumbra::ThemeViewModel::shared());
    using platform::KeyModifier;
    using platform::KeyModifiers;
    struct Row {
        std::optional<std::uint16_t> keyCode;
        KeyModifiers mods;
        bool active;
        std::optional<lumbra::MainWndMode> mode;
    };
    const KeyModifiers ctrl(KeyModifier::command);
    const auto compact = lumbra::MainWndMode::compact, large = lumbra::MainWndMode::large;
    const Row rows[] = {
        {18, ctrl, true, compact},
        {19, ctrl, true, large},
        {18, ctrl | KeyModifier::shift, true, std::nullopt},
        {18, KeyModifiers(KeyModifier::option), true, std::nullopt},
        {18, KeyModifiers(), true, std::nullopt},
        {83, ctrl, true, std::nullopt},  // keypad 1
        {18, ctrl | KeyModifier::control, true, std::nullopt},
        {18, ctrl, false, std::nullopt},
        {std::nullopt, ctrl, true, std::nullopt},
    };
    for (const Row& row : rows) {
        model.wndDisplayMode.set(row.mode == compact ? large : compact);
        const auto before = model.wndDisplayMode.get();
        platform::Event event;
        event.keyCode = row.keyCode;
        event.modifierFlags = row.mods;
        const auto disposition = root.handleKey(event, row.active);
        SCOPED_TRACE(testing::Message() << "key " << row.keyCode.value_or(0) << " active " << row.active);
        EXPECT_EQ(disposition == platform::EventDisposition::swallow, row.mode.has_value());
        EXPECT_EQ(model.wndDisplayMode.get(), row.mode.value_or(before));
        EXPECT_EQ(root.block()->height(), lumbra::MainView::blockHeight(model.wndDisplayMode.get()));
        EXPECT_EQ(lumbra::Config::shared().mainWndMode.value(), model.wndDisplayMode.get());
    }
    model.wndDisplayMode.set(large);
}

// A mode set elsewhere (Ctrl+1/Ctrl+2, the stored setting) shows in the top bar's picker: before
// the mend it only repainted and kept the old selection.
TEST_F(MainWindowViews, ThePickerShowsTheModeSetElsewhere) {
    auto& v = make();
    auto selected = [&] {
        std::vector<lumbra::MainWndMode> on;
        for (auto* b : v.modePicker()->buttons())
            if (b->isSelected()) on.push_back(b->mode());
        return on;
    };
    for (auto mode : {lumbra::MainWndMode::compact, lumbra::MainWndMode::large, lumbra::MainWndMode::compact}) {
        model.wndDisplayMode.set(mode);
        platform::test::drainMainQueue();
        EXPECT_EQ(selected(), std::vector<lumbra::MainWndMode>{mode});
    }
    model.wndDisplayMode.set(lumbra::MainWndMode::large);
}

// A press where a person would press: the deepest widget under the point gets it (Qt hands an
// ignored press on to the parents, as a real click does), and the pointer's later events go to the
// same widget, as the implicit grab of a held button sends them.
struct Pointer {
    QWidget& window;
    QWidget* grabber = nullptr;
    void send(QEvent::Type type, const QPoint& inWindow, Qt::MouseButtons held) {
        if (type == QEvent::MouseButtonPress || !grabber) {
            grabber = window.childAt(inWindow);
            if (!grabber) grabber = &window;
        }
        const QPointF local = grabber->mapFrom(&window, QPointF(inWindow));
        const QPointF global = window.mapToGlobal(QPointF(inWindow));
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, local, global, button, held, Qt::NoModifier);
        QApplication::sendEvent(grabber, &event);
    }
};

// Before the mend the controls' front layer took every press and the drag area behind it none.
TEST_F(MainWindowViews, TheTopBarsBarePartsMoveTheWindowAndItsControlsKeepTheirPresses) {
    auto& v = make();
    v.move(100, 100);
    v.show();
    QApplication::processEvents();
    pavane::DragWndView* drag = v.topBarDrag();
    ASSERT_TRUE(drag);
    QWidget* bar = drag->parentWidget();
    Pointer pointer{v};

    // A bare part of the bar (its leading margin): a click moves nothing and starts no move.
    const QPoint bare = bar->mapTo(&v, QPoint(5, 5));
    const QPoint start = v.pos();
    pointer.send(QEvent::MouseButtonPress, bare, Qt::LeftButton);
    pointer.send(QEvent::MouseButtonRelease, bare, Qt::NoButton);
    EXPECT_EQ(drag->dragsStarted(), 0);
    // Held and moved past the drag distance, the drag starts, and with no window manager to take
    // the move the window follows the held pointer from the point pressed.
    pointer.send(QEvent::MouseButtonPress, bare, Qt::LeftButton);
    pointer.send(QEvent::MouseMove, bare + QPoint(2, 1), Qt::LeftButton);
    EXPECT_EQ(drag->dragsStarted(), 0) << "within the drag distance";
    QApplication::processEvents();
    EXPECT_EQ(v.pos(), start);
    pointer.send(QEvent::MouseMove, bare + QPoint(30, 20), Qt::LeftButton);
    EXPECT_EQ(drag->dragsStarted(), 1);
    QApplication::processEvents();  // the window system's report of the new position
    EXPECT_EQ(v.pos(), start + QPoint(30, 20));
    pointer.send(QEvent::MouseButtonRelease, bare + QPoint(30, 20), Qt::NoButton);
    pointer.send(QEvent::MouseMove, bare + QPoint(60, 60), Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(v.pos(), start + QPoint(30, 20));  // released: it stays

    // A filter button keeps its press.
    auto* button = v.filterPanel()->findChildren<lumbra::FilterButton*>().value(1);
    ASSERT_TRUE(button);
    const QPoint onButton = button->mapTo(&v, button->rect().center());
    pointer.send(QEvent::MouseButtonPress, onButton, Qt::LeftButton);
    pointer.send(QEvent::MouseButtonRelease, onButton, Qt::NoButton);
    EXPECT_EQ(drag->dragsStarted(), 1);
    v.hide();
}

TEST_F(MainWindowViews, BlockIsSolidUnlessTheUserAndTheDesktopAllowTransparency) {
    platform::UserDefaults defaults{platform::test::tempHome() + "/block-defaults.json"};
    platform::Appearance appearance(false);
    lumbra::MainWndBlock block(nullptr, appearance, defaults);
    block.reduceTransparency = false;
    EXPECT_TRUE(block.showsSolidColor());  // absent counts as true
    defaults.set("maybe", "reduceTransparency");
    EXPECT_TRUE(block.showsSolidColor());  // unreadable too
    defaults.set(false, "reduceTransparency");
    EXPECT_FALSE(block.showsSolidColor());
    block.reduceTransparency = true;
    EXPECT_TRUE(block.showsSolidColor());
}

TEST_F(MainWindowViews, FilterBarSelectsExactlyTheModelsKindAndAClickWritesOnlyTheKind) {
    lumbra::FileFilterPanel bar(recents, lumbra::Config::shared());
    recents.recentsTimeScope.set(lumbra::RecentsTimeScope::d7);
    platform::test::drainMainQueue();
    auto selected = [&] {
        std::vector<FileFilterMode> on;
        for (auto mode : lumbra::allFileFilterModes)
            if (bar.button(mode)->isSelected()) on.push_back(mode);
        return on;
    };
    EXPECT_EQ(selected(), std::vector{FileFilterMode::allRecents});
    EXPECT_EQ(bar.button(FileFilterMode::allRecents)->text(), lumbra::RecentsScopeMenu::shortTitle(lumbra::RecentsTimeScope::d7));
    bar.button(FileFilterMode::images)->click();
    platform::test::drainMainQueue();
    EXPECT_EQ(recents.fileFilterMode.get(), FileFilterMode::images);
    EXPECT_EQ(recents.recentsTimeScope.get(), lumbra::RecentsTimeScope::d7);
    EXPECT_EQ(selected(), std::vector{FileFilterMode::images});
    EXPECT_TRUE(bar.button(FileFilterMode::images)->isChecked());  // what assistive technologies read

    // A screen reader toggles instead of clicking: on selects the kind, off on the selected one
    // is undone.
    bar.button(FileFilterMode::audio)->toggle();
    platform::test::drainMainQueue();
    EXPECT_EQ(recents.fileFilterMode.get(), FileFilterMode::audio);
    EXPECT_EQ(selected(), std::vector{FileFilterMode::audio});
    bar.button(FileFilterMode::audio)->toggle();
    platform::test::drainMainQueue();
    EXPECT_EQ(recents.fileFilterMode.get(), FileFilterMode::audio);
    EXPECT_EQ(selected(), std::vector{FileFilterMode::audio});
}

TEST_F(MainWindowViews, ScopeMenuChecksTheCurrentScopeAndAChoiceSetsScopeAndKind) {
    recents.recentsTimeScope.set(lumbra::RecentsTimeScope::d7);
    recents.fileFilterMode.set(FileFilterMode::images);
    QMenu menu;
    int opened = 0;
    lumbra::RecentsScopeMenu::fill(menu, recents, lumbra::Config::shared(), [&] { ++opened; });
    const auto actions = menu.actions();
    ASSERT_EQ(actions.size(), 6);  // four scopes, the divider, the footer
    int checked = 0;
    for (auto* a : actions) checked += a->isChecked();
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_TRUE(actions[4]->isSeparator());
    actions[1]->trigger();
    EXPECT_EQ(recents.recentsTimeScope.get(), lumbra::RecentsTimeScope::h24);
    EXPECT_EQ(recents.fileFilterMode.get(), FileFilterMode::allRecents);
    actions[5]->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(recents.recentsTimeScope.get(), lumbra::RecentsTimeScope::h24);
}

TEST(MainWindowScopeFooter, DaysFromAHandEditedStore) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double stored;
        int days;
    };
    for (Row row : {Row{150, 150}, Row{120.9, 120}, Row{nan, 150}, Row{INFINITY, 150}, Row{-INFINITY, 150},
                    Row{1e300, 150}, Row{-5, 30}, Row{30, 30}}) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(lumbra::RecentsScopeMenu::lookBackDays(row.stored), row.days);
        EXPECT_TRUE(lumbra::RecentsScopeMenu::footerTitle(row.stored).contains(QString::number(row.days)));
    }
}

}  // namespace

namespace {

// Both looks in both schemes: the block paints the scheme's solid colour, and the look changes the
// bars. (LUMBRA_SAVE_GRABS=<folder> keeps the images for a look by eye.)
TEST_F(MainWindowViews, BothLooksInBothSchemes) {
    auto& theme = lumbra::ThemeViewModel::shared();
    auto& look = platform::LookSwitch::shared();
    recents.setRecentsDisplayed({file("Harbour at dusk.png"), file("Quarterly report.pdf")});
    model.errorBanner.set(lumbra::LBErrorBanner{"The disk is full", {}, {}, "D", 28});
    model.copyProgress.set(lumbra::CopyProgress{"Copying", "2 files", 0.42});
    platform::test::drainMainQueue();
    std::map<std::string, QImage> images;
    for (auto scheme : {lumbra::Appearance::light, lumbra::Appearance::dark}) {
        for (auto l : {platform::Look::material, platform::Look::glass}) {
            theme.apply(scheme);
            look.setLook(l);
            lumbra::MainView root(services(), theme);
            root.resize(1210, 475);
            platform::test::drainMainQueue();
            const QImage image = root.grab().toImage();
            const std::string name = std::string(scheme == lumbra::Appearance::dark ? "dark" : "light") + "-" +
                                     (l == platform::Look::glass ? "glass" : "material");
            images[name] = image;
            const QColor fill = image.pixelColor(600, 300);  // inside the block, between cells
            if (scheme == lumbra::Appearance::dark)
                EXPECT_LT(fill.lightness(), 80) << name;
            else
                EXPECT_GT(fill.lightness(), 200) << name;
            if (const char* folder = std::getenv("LUMBRA_SAVE_GRABS"))
                image.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
        }
    }
    EXPECT_NE(images["light-material"], images["light-glass"]);
    EXPECT_NE(images["dark-material"], images["dark-glass"]);
    look.setLook(platform::Look::material);
    theme.apply(lumbra::Appearance::system);
}

// The palette's one test of light or dark: a set theme wins over the desktop.
TEST_F(MainWindowViews, LightAppearanceFollowsTheThemeElseTheDesktop) {
    auto& theme = lumbra::ThemeViewModel::shared();
    platform::Appearance& appearance = platform::Appearance::shared();
    struct Row {
        lumbra::Appearance theme;
        unsigned portal;  // 1 dark, 2 light
        bool light;
    };
    for (Row row : {Row{lumbra::Appearance::dark, 2, false}, Row{lumbra::Appearance::light, 1, true},
                    Row{lumbra::Appearance::system, 1, false}, Row{lumbra::Appearance::system, 2, true}}) {
        SCOPED_TRACE(testing::Message() << int(row.theme) << "/" << row.portal);
        appearance.applyPortalValue(row.portal);
        theme.apply(row.theme);
        EXPECT_EQ(lumbra::Oru::isLightAppearance(), row.light);
        EXPECT_EQ(lumbra::Oru::accentColor(), row.light ? lumbra::Oru::rgb256(18, 115, 230) : lumbra::Oru::rgb256(255, 224, 120));
        EXPECT_EQ(lumbra::Oru::successColor(), lumbra::Oru::rgb256(22, 124, 77));
        EXPECT_EQ(lumbra::Config::shared().appearance.value(), row.theme);
    }
    theme.apply(lumbra::Appearance::system);
}

TEST_F(MainWindowViews, TheDesktopsSchemeSwitchReachesThePaletteAsBasaltsSignal) {
    platform::Appearance appearance(false);
    appearance.applyPortalValue(2);
    const auto connection = lumbra::announceColorThemeChanges(appearance);
    int changes = 0;
    QObject::connect(&lumbra::oruColors(), &lumbra::Oru::changed, [&] { ++changes; });
    appearance.applyPortalValue(1);
    platform::test::drainMainQueue();
    EXPECT_EQ(changes, 1);
    appearance.applyPortalValue(1);  // no change, no signal
    platform::test::drainMainQueue();
    EXPECT_EQ(changes, 1);
    QObject::disconnect(connection);
}

}  // namespace
