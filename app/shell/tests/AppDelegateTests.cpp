// The application delegate's launch, activation and termination order against the real
// application object (offscreen), with the calls into other subsystems recorded.

#include "app/shell/tests/ShellTestSupport.h"
#include "app/uicommon/tests/SmallScreens.h"

#include "app/onboarding/PreludeView.h"
#include "app/uicommon/AppLanguage.h"
#include "app/shell/DockIconController.h"
#include "app/base/LBBus.h"
#include "app/base/LBSignal.h"
#include "app/shell/MainWndController.h"
#include "app/viewmodel/RebuildIndexCommand.h"
#include "app/shell/TheApp.h"
#include "app/uicommon/WndKind.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/mainwindow/FileFilterPanel.h"
#include "app/mainwindow/FilterButton.h"
#include "app/mainwindow/MainView.h"
#include "app/mainwindow/MainWndScene.h"
#include "app/mainwindow/RecentsWndView.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/tests/ScriptedHost.h"

#include "Divodizara/core/Logger.h"
#include "Pavane/foundation/Localization.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Clock.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusItem.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <any>

namespace {

using lumbra::AppIconLocation;
using lumbra::Config;
using lumbra::test::LaunchRecorder;
using lumbra::test::RecordingAppDelegate;

// The launch order without the lines that depend on the display: whether the platform hands the
// focus to a window during launch, and whether it lets the hot key be grabbed (offscreen it
// refuses, and the refusal is logged).
std::vector<std::string> withoutActivation(std::vector<std::string> events) {
    std::erase_if(events, [](const std::string& e) {
        return e == "log: didBecomeActive" || e == "log: didResignActive" ||
               e.find("otkey") != std::string::npos || e.find("RegisterEventHotKey") != std::string::npos;
    });
    return events;
}

class AppDelegateLaunchTests : public ::testing::Test {
protected:
    void SetUp() override {
        lumbra::test::resetShellSettings();
        platform::UserDefaults::standard().removeObject("PublicDiagnosticLogging");
        lumbra::AppLanguage::shared().code.set(std::nullopt);
        basalt::Basalt::signals().setHook(nullptr);
        pavane::setForceCurrentLocale(std::nullopt);
    }
    void TearDown() override {
        app.setDelegate(nullptr);
        delegate.reset();
        platform::test::drainMainQueue();
        basalt::Basalt::signals().setHook(nullptr);
        pavane::setForceCurrentLocale(std::nullopt);
        divodizara::BasicLogger::setPublicReleaseLogging(false);
        platform::Logger::setPublicDiagnostics(false);
    }
    RecordingAppDelegate& makeDelegate() {
        delegate = std::make_unique<RecordingAppDelegate>(recorder, [this] { return trayAvailable; });
        app.setDelegate(delegate.get());
        return *delegate;
    }

    platform::ScopedManualClock clock;
    bool trayAvailable = true;
    LaunchRecorder recorder;
    platform::Application app;
    std::unique_ptr<RecordingAppDelegate> delegate;
};

TEST_F(AppDelegateLaunchTests, FirstLaunchOpensTheOnboardingAndCreatesNoRecentsModel) {
    lumbra::AppLanguage::shared().code.set(std::string("uk"));
    platform::UserDefaults::standard().set(platform::DefaultsValue(true), "PublicDiagnosticLogging");
    auto& d = makeDelegate();

    app.finishLaunching();

    // Will-finish: the reference, the forced locale, the hook and the logging flag are in place.
    EXPECT_EQ(lumbra::sharedAppDelegate(), &d);
    // ... and the delegate is what the folders below the shell reach the panel through.
    EXPECT_EQ(lumbra::PanelControl::current(), static_cast<lumbra::PanelControl*>(&d));
    EXPECT_EQ(pavane::forceCurrentLocale(), std::optional<std::string>("uk"));
    EXPECT_TRUE(basalt::Basalt::signals().hook());
    EXPECT_TRUE(divodizara::BasicLogger::publicReleaseLogging());
    ASSERT_TRUE(d.preludeWndController);
    EXPECT_TRUE(d.preludeWndController->window()->isVisible());
    // The card's size, bounded by the screen's available area (the offscreen screen is 800 wide).
    EXPECT_EQ(d.preludeWndController->window()->contentSize(), QSize(880, 544));
    EXPECT_EQ(d.preludeWndController->window()->size(),
              QSize(880, 544).boundedTo(d.preludeWndController->window()->screen()->availableGeometry().size()));
    EXPECT_EQ(lumbra::PanelControl::current()->onboardingWindow(), d.preludeWndController->window());

    // Did-finish: status item and regular policy for the default location, no recents model, no
    // main window, the release-notes check only after 0.6 s.
    ASSERT_TRUE(d.dockIcon().menuBarIcon());
    EXPECT_EQ(d.dockIcon().menuBarIcon()->toolTip(), "Lumbra");
    EXPECT_EQ(app.activationPolicy(), platform::ActivationPolicy::regular);
    EXPECT_FALSE(d.mainWnd);
    EXPECT_FALSE(app.isHidden());

    platform::test::drainMainQueue();
    clock->advanceSeconds(0.5);
    platform::test::drainMainQueue();
    EXPECT_FALSE(recorder.contains("call: checkWhatsNew"));
    clock->advanceSeconds(0.1);
    platform::test::drainMainQueue();

    std::vector<std::string> expected = {
        "log: applicationWillFinishLaunching, preludePassed: false",
        "log: applicationDidFinishLaunching",
        "call: checkWhatsNew",
    };
    EXPECT_EQ(withoutActivation(recorder.events()), expected);
}

TEST_F(AppDelegateLaunchTests, TheSignalHookRepublishesOnTheBus) {
    makeDelegate();
    app.finishLaunching();
    int seen = 0;
    auto token = lumbra::LBBus::subject().sink([&](const std::any& value) {
        if (std::any_cast<lumbra::LBSignal::SheetClose>(&value)) ++seen;
    });
    basalt::Basalt::signals().send(lumbra::LBSignal::SheetClose{});
    EXPECT_EQ(seen, 1);
}

TEST_F(AppDelegateLaunchTests, LaunchAfterTheOnboardingShowsTheWindowOnceThenStartsHidden) {
    Config::shared().preludePassed.setValue(true);
    {
        auto& d = makeDelegate();
        app.finishLaunching();
        EXPECT_FALSE(d.preludeWndController) << "no onboarding once it has been passed";
        ASSERT_TRUE(d.mainWnd);
        EXPECT_TRUE(d.mainWnd->isVisible());
        // 1210 x 475 (large), within the screen's available area (the offscreen screen may be
        // narrower: the top bar's extra lines are added to the height then).
        auto* shownScene = qobject_cast<lumbra::MainWndScene*>(d.mainWnd->contentView());
        ASSERT_TRUE(shownScene);
        const int width = std::min(1210, d.mainWnd->screen()->availableGeometry().width());
        EXPECT_EQ(d.mainWnd->size(), QSize(width, shownScene->mainView()->panelHeight(lumbra::MainWndMode::large, width)));
        EXPECT_EQ(lumbra::kind(*d.mainWnd), lumbra::WndKind::main);
        EXPECT_TRUE(d.mainWnddd().appShown());
        EXPECT_FALSE(Config::shared().openMainWndOnStart.value()) << "a one-shot";
        // The window is built on the subsystems the delegate was given: the process's recents
        // model (with its real crawl) and main view model are never made.
        EXPECT_FALSE(lumbra::RecentsModel::exists());
        EXPECT_FALSE(lumbra::MainViewModel::exists());
        auto* scene = qobject_cast<lumbra::MainWndScene*>(d.mainWnd->contentView());
        ASSERT_TRUE(scene);
        lumbra::RecentsWndView& view = *scene->mainView()->recentsView();
        d.subsystems().recentsModel().fileFilterMode.set(lumbra::FileFilterMode::images);
        d.subsystems().mainViewModel().errorBanner.set(lumbra::LBErrorBanner{"The disk is full", {}, {}, "D", 28});
        platform::test::drainMainQueue();
        EXPECT_TRUE(view.filterPanel()->button(lumbra::FileFilterMode::images)->isSelected());
        EXPECT_TRUE(view.errorBanner());

        const int created = recorder.indexOf("call: createRecentsModel");
        EXPECT_LT(recorder.indexOf("log: Early indexing: initializing RecentsModel on main"), created);
        EXPECT_LT(created, recorder.indexOf("log: Early indexing: background indexing started"));
        EXPECT_LT(recorder.indexOf("log: Early indexing: background indexing started"),
                  recorder.indexOf("log: showMainWnd[applicationDidFinishLaunching(_:)]"));
    }

    // The next launch: the application is hidden and the window marked as not shown.
    app.setDelegate(nullptr);
    delegate.reset();
    platform::Application secondRun;
    recorder.clear();
    delegate = std::make_unique<RecordingAppDelegate>(recorder, [this] { return trayAvailable; });
    secondRun.setDelegate(delegate.get());
    secondRun.finishLaunching();
    EXPECT_FALSE(delegate->mainWnd) << "the panel is built on its first show";
    EXPECT_TRUE(secondRun.isHidden());
    EXPECT_FALSE(delegate->mainWnddd().appShown());
    EXPECT_FALSE(recorder.contains("log: showMainWnd[applicationDidFinishLaunching(_:)]"));
    secondRun.setDelegate(nullptr);
}

TEST_F(AppDelegateLaunchTests, TheMenusCommandsReachTheSubsystemsTheDelegateWasGiven) {
    Config::shared().preludePassed.setValue(true);
    Config::shared().skipReindexConfirm.setValue(true);
    auto& d = makeDelegate();
    app.finishLaunching();
    platform::test::drainMainQueue();
    recorder.clear();

    platform::Menu menu;
    d.dockIcon().makeStatusMenu(menu);
    ASSERT_EQ(menu.item(1).title().toStdString(), pavane::localized("menu_rebuild_index"));
    ASSERT_EQ(menu.item(5).title().toStdString(), pavane::localized("menu_whats_new"));

    // The rebuild empties the fake's caches and queues its re-index; the release notes are the
    // fake's too.
    menu.item(1).action()->trigger();
    EXPECT_TRUE(d.rebuildIndex().rebuildInProgress());
    EXPECT_FALSE(recorder.contains("call: reindex"));
    platform::test::drainMainQueue();
    EXPECT_TRUE(recorder.contains("call: reindex"));
    menu.item(5).action()->trigger();
    EXPECT_TRUE(recorder.contains("call: showWhatsNewManually"));
    Config::shared().skipReindexConfirm.setValue(false);
}

TEST_F(AppDelegateLaunchTests, TerminationCancelsThumbnailsAndStopsTheQueriesAndTheFixerBeforeFlushingTheActivityStore) {
    makeDelegate();
    app.finishLaunching();
    recorder.clear();

    app.terminate();
    app.terminate();  // sent once

    const std::vector<std::string> expected = {
        "log: applicationWillTerminate",
        "call: cancelThumbnailLoads",
        "call: stopRecentsQueries",
        "call: stopSpotlightFixer",
        "call: flushFileActivity",
    };
    EXPECT_EQ(withoutActivation(recorder.events()), expected);
}

TEST_F(AppDelegateLaunchTests, IconLocationDecidesStatusItemAndPolicy) {
    // The dock location makes no status item and leaves the policy as launched.
    Config::shared().appIconLocation.setValue(AppIconLocation::dock);
    app.setActivationPolicy(platform::ActivationPolicy::accessory);
    auto& d = makeDelegate();
    app.finishLaunching();
    EXPECT_FALSE(d.dockIcon().menuBarIcon());
    EXPECT_EQ(app.activationPolicy(), platform::ActivationPolicy::accessory);

    // The tray location: accessory where a tray exists; without one a tray-only icon would leave
    // no way in, so the taskbar entry stays (and the icon waits for a tray host).
    Config::shared().appIconLocation.setValue(AppIconLocation::tray);
    d.applyActivationPolicy();
    EXPECT_TRUE(d.dockIcon().menuBarIcon());
    EXPECT_EQ(app.activationPolicy(), platform::ActivationPolicy::accessory);

    trayAvailable = false;
    recorder.clear();
    d.applyActivationPolicy();
    EXPECT_TRUE(d.dockIcon().menuBarIcon());
    EXPECT_EQ(app.activationPolicy(), platform::ActivationPolicy::regular);
    EXPECT_TRUE(recorder.contains("log: No system tray: Lumbra stays in the taskbar; launching it again shows its window"));
}

TEST_F(AppDelegateLaunchTests, ReopenAlwaysShowsTheMainWindowAndAnswersFalse) {
    Config::shared().preludePassed.setValue(true);
    Config::shared().openMainWndOnStart.setValue(false);
    auto& d = makeDelegate();
    app.finishLaunching();
    ASSERT_TRUE(app.isHidden());

    EXPECT_FALSE(d.applicationShouldHandleReopen(app, false));
    ASSERT_TRUE(d.mainWnd);
    EXPECT_TRUE(d.mainWnd->isVisible());
    EXPECT_TRUE(recorder.contains("log: reopen: hasVisibleWindows=false, appShown=false"));

    // Launching again while the window is up keeps it up: a toggle would take the only way in away.
    app.handleReopen();
    EXPECT_TRUE(d.mainWnd->isVisible());
    EXPECT_TRUE(d.mainWnddd().appShown());
    EXPECT_TRUE(recorder.contains("log: reopen: hasVisibleWindows=true, appShown=true"));
    EXPECT_FALSE(recorder.contains("log: hideMainWnd[dockReopen]"));
}

TEST_F(AppDelegateLaunchTests, StatusItemClickTogglesAndItsMenuQuits) {
    Config::shared().preludePassed.setValue(true);
    Config::shared().openMainWndOnStart.setValue(false);
    auto& d = makeDelegate();
    app.finishLaunching();
    auto* item = d.dockIcon().menuBarIcon();
    ASSERT_TRUE(item);

    d.dockIcon().menuBarIconClicksAction();
    ASSERT_TRUE(d.mainWnd);
    EXPECT_TRUE(d.mainWnd->isVisible());
    d.dockIcon().menuBarIconClicksAction();
    EXPECT_FALSE(d.mainWnd->isVisible());
    EXPECT_TRUE(recorder.contains("log: toggleMainWnd[menuBarIconClicksAction(_:)]: visible=true, appShown=true"));

    // The menu holds the commands in the chosen language; Quit, the last row, terminates.
    pavane::setForceCurrentLocale(std::string("de"));
    platform::Menu menu;
    d.dockIcon().makeStatusMenu(menu);
    ASSERT_EQ(menu.numberOfItems(), 8);
    EXPECT_EQ(menu.item(7).title().toStdString(), pavane::localized("settings_general_quit", std::string("de"), {}));
    EXPECT_EQ(menu.item(7).action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    recorder.clear();
    menu.item(7).action()->trigger();
    EXPECT_TRUE(app.isTerminating());
    EXPECT_EQ(recorder.indexOf("log: applicationWillTerminate"), 0);
}

TEST_F(AppDelegateLaunchTests, FinishingTheOnboardingShowsTheMainWindowAndDropsItsWindow) {
    auto& d = makeDelegate();
    app.finishLaunching();
    ASSERT_TRUE(d.preludeWndController);
    platform::Window* onboarding = d.preludeWndController->window();
    EXPECT_TRUE(onboarding->isVisible());

    auto* prelude = onboarding->contentView()->findChild<lumbra::PreludeView*>();
    ASSERT_TRUE(prelude);
    prelude->finish();
    EXPECT_TRUE(Config::shared().preludePassed.value());
    EXPECT_FALSE(onboarding->isVisible());
    ASSERT_TRUE(d.mainWnd);
    EXPECT_TRUE(d.mainWnd->isVisible());
    EXPECT_TRUE(recorder.contains("log: showMainWnd[finish()]"));

    // Dropped on the next turn, so opening the onboarding again builds a new window.
    ASSERT_TRUE(d.preludeWndController);
    platform::test::drainMainQueue();
    EXPECT_FALSE(d.preludeWndController);
    d.openOnboardingWindow();
    ASSERT_TRUE(d.preludeWndController);
    EXPECT_TRUE(d.preludeWndController->window()->isVisible());
}

// The onboarding card on small screens and at large scale factors: its window lies in the screen's
// available area where the shell places it, and every button of the card is whole in view once
// the card is scrolled to it. Before, the window was the card's 880 x 544 whatever the screen: on
// 1024 x 768 at 2 (512 x 384) the card ran past the screen's edges with its buttons.
TEST_F(AppDelegateLaunchTests, TheOnboardingCardIsInReachOnEveryScreenAtEveryScale) {
    if (lumbra::test::runInChildOnScreens(lumbra::test::smallScreens)) return;
    auto& d = makeDelegate();
    app.finishLaunching();
    ASSERT_TRUE(d.preludeWndController);
    platform::Window* onboarding = d.preludeWndController->window();
    auto* card = qobject_cast<QScrollArea*>(onboarding->contentView());
    ASSERT_TRUE(card) << "the card scrolls in its window";
    auto* prelude = card->findChild<lumbra::PreludeView*>();
    ASSERT_TRUE(prelude);
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        for (int page : {0, 1, 2}) {
            SCOPED_TRACE(screen->name().toStdString() + " page " + std::to_string(page));
            prelude->goTo(page);
            // Where the shell puts it: centred, 25 above the middle, kept inside.
            onboarding->placeOnScreen(-25, platform::VAlign::center, 0, platform::HAlign::center, true, screen);
            for (auto* move : prelude->findChildren<QVariantAnimation*>()) move->setCurrentTime(move->duration());
            QCoreApplication::processEvents();
            platform::test::drainMainQueue();
            EXPECT_TRUE(area.contains(onboarding->frame()));
            // As large as the card, or as the screen's area in whole screen pixels.
            EXPECT_GE(onboarding->width(), std::min(lumbra::PreludeView::cardWidth, area.width() - 1));
            EXPECT_GE(onboarding->height(), std::min(lumbra::PreludeView::cardHeight, area.height() - 1));
            for (QAbstractButton* button : prelude->currentPage()->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(onboarding)) continue;
                card->ensureWidgetVisible(button, 0, 0);
                const QRect shown(button->mapTo(card->viewport(), QPoint(0, 0)), button->size());
                EXPECT_TRUE(card->viewport()->rect().contains(shown))
                    << "\"" << button->text().toStdString() << "\" out of reach";
            }
        }
    }
}

TEST_F(AppDelegateLaunchTests, EmptyTopLevelMenusArePrunedFromTheFifthItemOn) {
    auto& d = makeDelegate();
    platform::Menu mainMenu;
    auto addMenu = [&](const QString& title, int visibleItems, int separators = 0, int hidden = 0) {
        platform::Menu* sub = mainMenu.addSubmenu(title);
        for (int i = 0; i < visibleItems; ++i) sub->addItem(QStringLiteral("item"));
        for (int i = 0; i < separators; ++i) sub->addSeparatorItem();
        for (int i = 0; i < hidden; ++i) sub->addItem(QStringLiteral("hidden")).setHidden(true);
        return sub;
    };
    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& item : mainMenu.items()) out.push_back(item.title().toStdString());
        return out;
    };

    // Four items: never pruned, even with empty menus.
    addMenu("App", 0);
    addMenu("Empty", 0);
    addMenu("File", 1);
    addMenu("Edit", 1);
    d.setMainMenu(&mainMenu);
    d.pruneEmptyTopLevelMenus();
    EXPECT_EQ(titles().size(), 4u);

    // Five and more: empty menus and menus of separators and hidden items go, the first stays, a
    // plain item stays.
    addMenu("OnlySeparators", 0, 2, 1);
    mainMenu.addItem(QStringLiteral("Plain"));
    addMenu("Help", 1);
    d.pruneEmptyTopLevelMenus();
    EXPECT_EQ(titles(), (std::vector<std::string>{"App", "File", "Edit", "Plain", "Help"}));
    EXPECT_TRUE(recorder.contains("log: Pruning empty top-level menu: Empty"));
    EXPECT_TRUE(recorder.contains("log: Pruning empty top-level menu: OnlySeparators"));

    // The upkeep prunes only when the number of top-level items changed since the last pruning.
    platform::test::drainMainQueue();
    d.lastMainMenuItemCount = mainMenu.numberOfItems();
    d.applicationDidUpdate();
    addMenu("Late", 0);
    platform::test::drainMainQueue();  // the menu change is followed on the next turn
    EXPECT_EQ(titles(), (std::vector<std::string>{"App", "File", "Edit", "Plain", "Help"}));
    EXPECT_EQ(d.lastMainMenuItemCount, 5);

    // With the count already matching, nothing is pruned.
    addMenu("Quiet", 0);
    d.setMainMenu(nullptr);
    d.lastMainMenuItemCount = mainMenu.numberOfItems();
    d.setMainMenu(&mainMenu);
    d.applicationDidUpdate();
    EXPECT_EQ(titles().back(), "Quiet");
    d.setMainMenu(nullptr);
}

}  // namespace

// A new drive the application may not read asks for access while the panel is shown, and only then.
TEST_F(AppDelegateLaunchTests, AnUnreadableNewDriveAsksOnlyWhileThePanelIsShown) {
    Config::shared().preludePassed.setValue(true);
    auto& d = makeDelegate();
    app.finishLaunching();
    platform::test::drainMainQueue();
    const auto requester = d.subsystems().newDriveRequester;
    ASSERT_TRUE(requester);
    ASSERT_TRUE(d.mainWnddd().appShown());

    lumbra::test::ScriptedHost host;  // the alerts, scripted
    const auto drive = platform::URL::fileURLWithPath(platform::PlatformPaths::home() + "/media/USB", true);
    host.unreadable.insert(drive.path());
    host.responses = {lumbra::ViewModelHost::firstButton + 1};  // Cancel
    requester(drive);
    EXPECT_EQ(host.modals.size(), 1u);

    d.mainWnddd().hideMainWnd("test");
    platform::test::drainMainQueue();
    ASSERT_FALSE(d.mainWnddd().appShown());
    requester(drive);
    EXPECT_EQ(host.modals.size(), 1u);
}
