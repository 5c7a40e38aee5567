// Icon location, screen changes, the menus and their commands, the rebuild-index command, the
// shortcut recorder and the About view.

#include "app/mainwindow/SettingsBtn.h"
#include "app/shell/AboutView.h"
#include "app/shell/SettingsMenuActions.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/tests/ShellTestSupport.h"
#include "app/uicommon/AppLanguage.h"
#include "app/viewmodel/Caches.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/pipeline/RecentsStore.h"
#include "app/base/Config.h"
#include "app/base/LBSignal.h"
#include "app/shell/DockIconController.h"
#include "app/uicommon/GlobalHotkeys.h"
#include "app/onboarding/HotkeyField.h"
#include "app/viewmodel/RebuildIndexCommand.h"
#include "app/shell/ReplaceMenus.h"
#include "app/settings/PreferencesView.h"
#include "app/base/SettingsNotice.h"
#include "app/settings/SettingsWindow.h"
#include "app/shell/TheApp.h"
#include "app/uicommon/WndKind.h"
#include "app/viewmodel/RecentsModel.h"

#include "Divodizara/system/BundleInfo.h"
#include "Pavane/foundation/Localization.h"
#include "Pavane/foundation/VisualEffectView.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Bundle.h"
#include "platform/core/Clock.h"
#include "platform/core/URL.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/GlobalHotKey.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusItem.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <QToolButton>

#include <gtest/gtest.h>

#include <any>

namespace {

using lumbra::SettingsMenuActions;
using lumbra::AppIconLocation;
using lumbra::Config;
using lumbra::HotKeyFieldViewModel;
using lumbra::KeyCombo;
using lumbra::TheApp;
using platform::ActivationPolicy;

// Exercises the application shell by handing its classes lambdas in place of alerts, sounds, URL
// opening and shortcut registration, and by recording in fixture members what those lambdas were
// asked to do. Menus are built into platform::Menu objects, flattened to rows and compared with
// texts fetched through this lookup, so the expectations follow the current language. Several
// changes arrive through the main queue or the Qt event loop, so tests run these between an action
// and its check. Config::shared, the application language and the screen change record outlive a
// test and are set back by the code that changes them.
std::string L(const char* key) { return pavane::localized(key); }

// ---- Icon location

TEST(ShellIconLocationTest, PolicyAndTrayIconForEverySettingWithAndWithoutATray) {
    struct Case {
        AppIconLocation location;
        bool trayAvailable;
        ActivationPolicy policy;
        bool trayIcon;
    };
    const Case cases[] = {
        {AppIconLocation::tray, true, ActivationPolicy::accessory, true},
        {AppIconLocation::dock, true, ActivationPolicy::regular, false},
        {AppIconLocation::trayAndDock, true, ActivationPolicy::regular, true},
        // Without a tray, tray-only keeps the taskbar entry: the application stays reachable.
        {AppIconLocation::tray, false, ActivationPolicy::regular, true},
        {AppIconLocation::dock, false, ActivationPolicy::regular, false},
        {AppIconLocation::trayAndDock, false, ActivationPolicy::regular, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TheApp::caseName(c.location) + (c.trayAvailable ? " with tray" : " without tray"));
        // Both inputs are arguments, so the full table of three settings with and without a tray
        // runs without an Application object. For example, tray gives accessory when a tray exists
        // and regular when it does not, with a tray icon in both cases.
        const auto plan = TheApp::plan(c.location, c.trayAvailable);
        EXPECT_EQ(plan.policy, c.policy);
        EXPECT_EQ(plan.showsTrayIcon, c.trayIcon);
    }
}

class ShellIconSwitchTests : public ::testing::Test {
protected:
    // The settings are stored before the launch call, so that the launch already finds them.
    // Starting from trayAndDock makes both dock and tray a real change for the test, since
    // choosing the stored value again is ignored.
    void SetUp() override {
        Config::shared().preludePassed.setValue(true);
        Config::shared().appIconLocation.setValue(AppIconLocation::trayAndDock);
        delegate->applicationWillFinishLaunching(app);
    }
    // The order matters: the delegate goes first, then the queue is drained so that work it left
    // behind runs now and not in a later test. The settings are written back last, when this
    // delegate can no longer react to them.
    void TearDown() override {
        basalt::Basalt::signals().setHook(nullptr);
        delegate.reset();
        platform::test::drainMainQueue();
        Config::shared().appIconLocation.setValue(AppIconLocation::trayAndDock);
        Config::shared().preludePassed.setValue(false);
    }
    platform::Application app;
    bool trayAvailable = true;
    // The lambda reads trayAvailable when it is called, not when the delegate is built, so a test
    // can take the tray away halfway through. app and trayAvailable are declared earlier so that
    // they exist by the time the delegate is made.
    std::unique_ptr<lumbra::AppDelegate> delegate =
        std::make_unique<lumbra::AppDelegate>(std::make_unique<lumbra::test::QuietSubsystems>(), [this] { return trayAvailable; });
};

TEST_F(ShellIconSwitchTests, SwitchesLiveAndIgnoresTheStoredChoice) {
    // Gives the first switch something to undo: with the status item shown, choosing dock has to
    // remove it.
    delegate->dockIcon().showStatusItem();
    app.setActivationPolicy(ActivationPolicy::regular);

    TheApp::setAppIconLocation(AppIconLocation::dock);
    EXPECT_EQ(app.activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(Config::shared().appIconLocation.value(), AppIconLocation::dock);
    EXPECT_EQ(delegate->dockIcon().menuBarIcon(), nullptr);

    TheApp::setAppIconLocation(AppIconLocation::tray);
    EXPECT_EQ(app.activationPolicy(), ActivationPolicy::accessory);
    EXPECT_NE(delegate->dockIcon().menuBarIcon(), nullptr);

    // The stored choice again: nothing moves, even a policy someone else changed.
    app.setActivationPolicy(ActivationPolicy::regular);
    TheApp::setAppIconLocation(AppIconLocation::tray);
    EXPECT_EQ(app.activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(Config::shared().appIconLocation.value(), AppIconLocation::tray);

    // Without a tray, tray-only keeps the taskbar entry.
    trayAvailable = false;
    // The stored value is still tray here, so asking for tray at once would be ignored as a
    // repeat. The detour through trayAndDock makes the next call a real change that has to ask for
    // the tray again.
    TheApp::setAppIconLocation(AppIconLocation::trayAndDock);
    TheApp::setAppIconLocation(AppIconLocation::tray);
    EXPECT_EQ(app.activationPolicy(), ActivationPolicy::regular);
    EXPECT_NE(delegate->dockIcon().menuBarIcon(), nullptr);
}

// ---- Screen changes

TEST(ShellScreenChangeTest, OnlyChangesWithinSevenSecondsOfTheLastHandledOneAreIgnored) {
    // Time moves only when the test advances it, so the limit of 7 seconds can be hit exactly
    // without waiting.
    platform::ScopedManualClock clock;
    struct Case {
        double after;
        bool handled;
    };
    // 63 s and 123 s would be dropped by a remainder-of-a-minute rule.
    const Case cases[] = {{2, false}, {6.9, false}, {7, true}, {10, true}, {63, true}, {70, true}, {123, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        // Without a record the next call counts as a first change, whatever the previous case left
        // behind.
        TheApp::resetScreenChangeRecord();
        TheApp::handleScreenParametersChange();
        const auto first = TheApp::lastScreenChange();
        ASSERT_TRUE(first.has_value());
        clock.clock().advanceSeconds(c.after);
        TheApp::handleScreenParametersChange();
        // An ignored change leaves the recorded time alone, so comparing the two stamps tells
        // whether the second call was handled: equal after 6.9 seconds, different after 7.
        const bool handled = TheApp::lastScreenChange()->timeIntervalSinceReferenceDate() !=
                             first->timeIntervalSinceReferenceDate();
        EXPECT_EQ(handled, c.handled);
    }
    TheApp::resetScreenChangeRecord();
}

// ---- Menus

struct Row {
    std::string title;
    std::string symbol;
    std::string key;  // the key equivalent's text, "" for none
};

// Flattens a menu into strings so that it can be compared row by row. A separator becomes a row
// titled "-", which keeps row numbers equal to item numbers. The check that commands are enabled
// is made here on the way, so tests that use this function get it as well.
std::vector<Row> rows(const platform::Menu& menu) {
    std::vector<Row> out;
    for (const auto& item : menu.items()) {
        if (item.isSeparator()) {
            out.push_back({"-", "", ""});
            continue;
        }
        EXPECT_TRUE(item.isEnabled()) << item.title().toStdString();
        out.push_back({item.title().toStdString(), item.symbol().toStdString(),
                       item.action()->shortcut().toString().toStdString()});
    }
    return out;
}

class ShellMenuTests : public ::testing::Test {
protected:
    platform::Application app;
    // -1 means that openSettings has not run, which tells that state apart from tab 0.
    int settingsTab = -1;
    bool gearMenuShown = false;
    std::vector<std::string> opened;
    // The lambdas capture the fixture, so the commands must not outlive it. The designated
    // initializers have to keep the order in which the hooks are declared; hooks left out keep
    // their defaults. presentMenu compares the item count with 7, the gear menu's five commands
    // and two separators, so gearMenuShown stays false when a menu of another size is handed over.
    SettingsMenuActions commands{{
        .openSettings = [this](int tab) { settingsTab = tab; },
        .runAlert = [](platform::Alert&) { return int(platform::Alert::secondButtonReturn); },  // a mail without the report
        .presentMenu = [this](platform::Menu& menu) { gearMenuShown = menu.numberOfItems() == 7; },
        .openURL =
            [this](const platform::URL& url) {
                opened.push_back(url.absoluteString());
                return true;
            },
    }};
};

TEST_F(ShellMenuTests, StatusMenuHasTheSevenCommandsAndTheSeparator) {
    lumbra::AppDelegate delegate(std::make_unique<lumbra::test::QuietSubsystems>());
    lumbra::DockIconController controller(delegate);
    platform::Menu menu;
    controller.makeStatusMenu(menu);
    const auto r = rows(menu);
    ASSERT_EQ(r.size(), 8u);
    // The null pair marks the separator at index 6. Seven commands and that separator make up the
    // 8 rows, and quitting ends up at index 7.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"settings_from_menubar", "gearshape"},       {"menu_rebuild_index", "arrow.trianglehead.2.clockwise"},
        {"menu_check_updates", "arrow.down.circle"},  {"main_window_support", "lifepreserver"},
        {"menu_request_feature", "paperplane.fill"},  {"menu_whats_new", "sparkles"},
        {nullptr, nullptr},                           {"settings_general_quit", "power"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        if (!expected[i].first) {
            EXPECT_EQ(r[i].title, "-");
            continue;
        }
        EXPECT_EQ(r[i].title, L(expected[i].first));
        EXPECT_EQ(r[i].symbol, expected[i].second);
    }
    EXPECT_EQ(r[0].key, "Ctrl+,");
    EXPECT_EQ(r[1].key, "Ctrl+R");
    EXPECT_EQ(r[7].key, "Ctrl+Q");
    // These rows must show no shortcut. The separator at index 6 is left out, as its row has an
    // empty key by construction.
    for (int i : {2, 3, 4, 5}) EXPECT_EQ(r[i].key, "");
}

TEST_F(ShellMenuTests, TheLanguageSwitchRetitlesTheTablesMenuTitles) {
    // Made from the command table: the titles a language switch looks up, in lookup order.
    EXPECT_EQ(lumbra::SettingsMenuActions::menuTitleKeys(),
              (std::vector<std::string>{"menu_whats_new", "menu_website", "menu_request_feature", "menu_rate_app",
                                        "menu_check_updates", "menu_rebuild_index", "main_window_support",
                                        "main_window_settings", "settings_from_menubar"}));
    // The main menu has no symbols on its top level; its help items have theirs.
    platform::Menu main;
    commands.makeMainMenu(main);
    EXPECT_TRUE(main.item(0).action()->icon().isNull());
    // Item 6 has no command of its own to look at but carries the help submenu, so the check goes
    // through it to the first help entry.
    EXPECT_FALSE(main.item(6).action()->menu()->actions().front()->icon().isNull());
}

TEST_F(ShellMenuTests, GearAndMainMenusCallTheSharedCommands) {
    platform::Menu gear;
    commands.makeGearMenu(gear);
    const auto g = rows(gear);
    // Fatal, because the rows are read by fixed index below. The indices count the separators at 1
    // and 5.
    ASSERT_EQ(g.size(), 7u);
    EXPECT_EQ(g[0].title, L("main_window_settings"));
    EXPECT_EQ(g[1].title, "-");
    EXPECT_EQ(g[2].title, L("main_window_support"));
    EXPECT_EQ(g[3].title, L("menu_check_updates"));
    EXPECT_EQ(g[4].title, L("menu_request_feature"));
    EXPECT_EQ(g[5].title, "-");
    EXPECT_EQ(g[6].title, L("settings_general_quit"));
    // The gear menu shows no shortcuts, not even for the settings, which have Ctrl+, in the status
    // and main menus.
    for (const auto& row : g) EXPECT_EQ(row.key, "");

    gear.item(0).action()->trigger();
    EXPECT_EQ(settingsTab, 0);

    platform::Menu main;
    commands.makeMainMenu(main);
    const auto m = rows(main);
    // A lower bound is enough here: the rows read below lie within the first five, and the help
    // submenu is taken from the end of the menu. The full list of rows is pinned down in the menu
    // bar test.
    ASSERT_GE(m.size(), 6u);
    const std::string appName = divodizara::appName(platform::Bundle::main());
    EXPECT_EQ(m[0].title, pavane::localized("menu_line_about", std::nullopt, {appName}));
    EXPECT_EQ(m[1].title, L("menu_check_updates"));
    EXPECT_EQ(m[3].title, L("settings_from_menubar"));
    EXPECT_EQ(m[3].key, "Ctrl+,");
    EXPECT_EQ(m[4].title, L("menu_rebuild_index"));
    EXPECT_EQ(m[4].key, "Ctrl+R");
    platform::Menu* help = main.items().back().submenu();
    ASSERT_NE(help, nullptr);
    const auto h = rows(*help);
    ASSERT_EQ(h.size(), 6u);
    EXPECT_EQ(h[0].title, L("menu_whats_new"));
    EXPECT_EQ(h[2].title, L("menu_website"));
    EXPECT_EQ(h[4].title, L("menu_request_feature"));
    EXPECT_EQ(h[5].title, L("main_window_support"));
    // The website, the feature request and the support question go to the desktop the commands
    // were given.
    help->item(2).action()->trigger();
    help->item(4).action()->trigger();
    help->item(5).action()->trigger();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], SettingsMenuActions::websiteURL);
    EXPECT_TRUE(opened[1].starts_with("mailto:")) << opened[1];
    EXPECT_TRUE(opened[2].starts_with("mailto:")) << opened[2];
    // The fixture's alert answers with the second button, so the mail must not contain the report.
    // The search can run on the encoded URL, because percent encoding leaves plain letters as they
    // are.
    EXPECT_EQ(opened[2].find("Diagnostic"), std::string::npos);

    commands.showSettingsGearMenu();  // no key window: still shown
    EXPECT_TRUE(gearMenuShown);
}

TEST_F(ShellMenuTests, TheMenuBarCarriesEveryMainMenuCommandAndFollowsTheLanguage) {
    lumbra::ReplaceMenus bar(commands);
    const std::string appName = divodizara::appName(platform::Bundle::main());
    // Collects the menus afresh on each call, because a language switch replaces them and pointers
    // taken earlier must not be used afterwards. The static_cast relies on the bar holding
    // platform::Menu objects; a plain QMenu there would make it undefined behaviour.
    auto menus = [&] {
        std::vector<platform::Menu*> out;
        for (QAction* a : bar.actions()) out.push_back(static_cast<platform::Menu*>(a->menu()));
        return out;
    };
    ASSERT_EQ(menus().size(), 2u);
    // Within this test the name app means the menu and hides the fixture's Application. Both
    // pointers are good only until the language switch further down.
    platform::Menu* app = menus()[0];
    platform::Menu* help = menus()[1];
    EXPECT_EQ(app->title().toStdString(), appName);
    EXPECT_EQ(help->title().toStdString(), L("menu_help"));

    struct Expected {
        std::string title, symbol, key;
    };
    // A failed ASSERT leaves just the lambda. That keeps the loop within bounds when the sizes
    // differ, while the test itself goes on to the next menu.
    auto check = [](const std::vector<Row>& got, const std::vector<Expected>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].title, want[i].title);
            EXPECT_EQ(got[i].symbol, want[i].symbol);
            EXPECT_EQ(got[i].key, want[i].key);
        }
    };
    check(rows(*app), {{pavane::localized("menu_line_about", std::nullopt, {appName}), "", ""},
                       {L("menu_check_updates"), "", ""},
                       {"-", "", ""},
                       {L("settings_from_menubar"), "", "Ctrl+,"},
                       {L("menu_rebuild_index"), "", "Ctrl+R"},
                       {"-", "", ""},
                       {L("settings_general_quit"), "", "Ctrl+Q"}});
    check(rows(*help), {{L("menu_whats_new"), "sparkles", ""},
                        {"-", "", ""},
                        {L("menu_website"), "globe", ""},
                        {"-", "", ""},
                        {L("menu_request_feature"), "paperplane.fill", ""},
                        {L("main_window_support"), "lifepreserver", ""}});

    // The items call the shared commands.
    app->item(3).action()->trigger();
    EXPECT_EQ(settingsTab, 0);
    help->item(2).action()->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{SettingsMenuActions::websiteURL});

    // A language switch builds both menus again in the new language, the formatted About too.
    auto defaults = std::make_unique<platform::UserDefaults>(platform::test::tempHome() + "/.config/menu-bar-test/defaults.json");
    // An AppLanguage with a defaults file of its own under the temporary home keeps the choice out
    // of the shared settings. The menu bar must still hear of the change, although it was never
    // given this object.
    lumbra::AppLanguage language(*defaults, [](const std::string&) {});
    language.set(std::string("de"));
    platform::test::drainMainQueue();
    ASSERT_EQ(menus().size(), 2u);
    EXPECT_EQ(menus()[1]->title().toStdString(), pavane::localized("menu_help", std::string("de"), {}));
    // Backs up the comparison before it: if German and English had the same word for help, that
    // one would pass without a switch having happened.
    EXPECT_NE(menus()[1]->title().toStdString(), pavane::localized("menu_help", std::string("en"), {}));
    EXPECT_EQ(menus()[0]->item(0).title().toStdString(), pavane::localized("menu_line_about", std::string("de"), {appName}));
    EXPECT_EQ(menus()[1]->item(0).title().toStdString(), pavane::localized("menu_whats_new", std::string("de"), {}));
    // Takes the choice back while the bar still exists, and drains the queue so that the change is
    // dealt with inside this test.
    language.set(std::nullopt);
    platform::test::drainMainQueue();
}

TEST_F(ShellMenuTests, TheSettingsWindowCarriesTheApplicationsMenuBarAboveItsToolbar) {
    lumbra::SettingsNotice notice;
    lumbra::SettingsServices services;
    services.notice = &notice;
    // The window gets a factory, not a finished bar. The bar is created without a parent, so the
    // caller of the factory has to take it over.
    services.menuBar = [this] { return new lumbra::ReplaceMenus(commands); };
    lumbra::SettingsWindowKeeper keeper;
    keeper.open(lumbra::PrefTab::viewTab, services);
    lumbra::SettingsWindow* window = keeper.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->menuBar());
    // The checks on the bar's menus and positions come after this, so that work queued while the
    // window opened is done first.
    platform::test::drainMainQueue();
    ASSERT_EQ(window->menuBar()->actions().size(), 2);
    EXPECT_EQ(window->menuBar()->actions()[1]->text(), pavane::localizedQString("menu_help"));
    // Both positions are mapped to the window, because y values relative to different parents
    // cannot be compared. The smaller y is the higher one.
    EXPECT_LT(window->menuBar()->mapTo(window, QPoint()).y(), window->toolbar()->mapTo(window, QPoint()).y());
    // The page keeps its fitted height under the bar.
    EXPECT_GE(window->height(), window->menuBar()->height() + window->toolbar()->height() + window->pageAreaSize().height());
    // Index 3 counts the separator at 2, so this is the settings command. It reports to the
    // fixture because the bar was made from the fixture's commands.
    window->menuBar()->actions()[0]->menu()->actions()[3]->trigger();
    EXPECT_EQ(settingsTab, 0);
}

TEST_F(ShellMenuTests, CtrlCommaOpensTheSettingsFromAnyWindow) {
    auto monitor = lumbra::appWideShortcuts(commands);
    // A bare widget without menus or actions of its own, so a reaction to the key has to come from
    // what appWideShortcuts set up.
    QWidget window;
    window.show();
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int tab;
    };
    // The modifiers have to match exactly: a plain comma and Ctrl+Shift+comma leave the tab at -1,
    // and Ctrl+comma alone opens tab 0.
    for (const Case& c : {Case{Qt::ControlModifier | Qt::ShiftModifier, -1}, Case{Qt::NoModifier, -1}, Case{Qt::ControlModifier, 0}}) {
        SCOPED_TRACE(int(c.modifiers));
        // Reset in each round, so that a tab opened by one case cannot pass for the result of the
        // next.
        settingsTab = -1;
        QTest::keyClick(&window, Qt::Key_Comma, c.modifiers);
        EXPECT_EQ(settingsTab, c.tab);
    }
}

TEST_F(ShellMenuTests, TheGearButtonFollowsPaletteAndLanguage) {
    lumbra::SettingsBtn gear;
    // QIcon has no comparison operator, so the icon is rendered to an image whose pixels can be
    // compared.
    auto iconImage = [&] { return gear.button()->icon().pixmap(16, 16).toImage(); };
    QPalette dark = gear.palette();
    dark.setColor(QPalette::WindowText, Qt::white);
    QPalette light = gear.palette();
    light.setColor(QPalette::WindowText, Qt::black);
    // The light palette is applied first to get a reference image, so the result does not depend
    // on the colours of the desktop the test runs on. The two palettes differ in WindowText alone,
    // so a changed image comes from that colour.
    gear.setPalette(light);
    const QImage before = iconImage();
    gear.setPalette(dark);
    EXPECT_NE(iconImage(), before);

    EXPECT_EQ(gear.button()->accessibleName().toStdString(), L("settings_window_title"));
    auto defaults = std::make_unique<platform::UserDefaults>(platform::test::tempHome() + "/.config/gear-test/defaults.json");
    lumbra::AppLanguage language(*defaults, [](const std::string&) {});
    language.set(std::string("uk"));
    platform::test::drainMainQueue();
    EXPECT_EQ(gear.button()->accessibleName().toStdString(), pavane::localized("settings_window_title", std::string("uk"), {}));
    language.set(std::nullopt);
    platform::test::drainMainQueue();
}

TEST_F(ShellMenuTests, TheSupportReportDescribesTheFactsTheCommandsWereGiven) {
    lumbra::DiagnosticFacts facts;
    facts.recentsAll = 4321;
    facts.timeScope = "d30";
    int gathered = 0;
    // A second set of commands, because the fixture's own answers the alert with the other button
    // and supplies no facts.
    SettingsMenuActions withReport{{
        .runAlert = [](platform::Alert&) { return int(platform::Alert::firstButtonReturn); },  // add the report
        .openURL =
            [this](const platform::URL& url) {
                opened.push_back(url.absoluteString());
                return true;
            },
        .diagnosticFacts =
            [&] {
                ++gathered;
                return facts;
            },
    }};
    withReport.sendSupport();
    ASSERT_EQ(opened.size(), 1u);
    // One call means that the figures in the report come from a single snapshot of the facts.
    EXPECT_EQ(gathered, 1);
    // The report is part of the URL and therefore percent-encoded, so it is decoded before the
    // search. If decoding fails, the empty string makes both searches below fail.
    const std::string body = platform::removingPercentEncoding(opened[0]).value_or("");
    EXPECT_NE(body.find("recentsAll (corpus): 4321\n"), std::string::npos) << body;
    EXPECT_NE(body.find("time scope: d30\n"), std::string::npos) << body;
}

// ---- Rebuild index

class ShellRebuildTests : public ::testing::Test {
protected:
    // Asking is switched on, and ready starts as true, the state of a loaded list. In these tests
    // a rebuild turns it to false and is over once it is true again.
    void SetUp() override {
        Config::shared().skipReindexConfirm.setValue(false);
        ready().set(true);
    }
    // The command is destroyed before ready changes, so it does not take the reset for the end of
    // a rebuild. Draining in between runs what it had queued.
    void TearDown() override {
        command.reset();
        platform::test::drainMainQueue();
        Config::shared().skipReindexConfirm.setValue(false);
        ready().set(false);
    }
    platform::Published<bool>& ready() { return recents.recentsReady; }

    platform::ScopedManualClock clock;
    platform::Application app;
    // The list the rebuild waits for: a model of its own that loads nothing.
    lumbra::RecentsStore store{[] { return false; }};
    // Takes the address of store, which therefore has to be declared first. The
    // default-constructed factory stands where a real watcher would be supplied.
    lumbra::RecentsModel recents{lumbra::RecentsModel::WatcherFactory{}, &store};
    int reindexes = 0;
    // While true, a reindex also marks the list as not ready, as a reload would. The test then
    // decides when the rebuild ends by setting ready to true.
    bool reloadOnReindex = true;
    std::vector<std::string> sounds;
    int alerts = 0;
    bool tickBox = false;
    int response = platform::Alert::firstButtonReturn;
    lumbra::Caches caches{{.reindex = [this] {
        ++reindexes;
        if (reloadOnReindex) ready().set(false);
    }}};
    // Built from caches and ready(), so the members behind both come before it. Being a
    // unique_ptr, it can be destroyed in TearDown ahead of them.
    std::unique_ptr<lumbra::RebuildIndexCommand> command =
        std::make_unique<lumbra::RebuildIndexCommand>(caches, ready());
    // tickBox and response are read when the alert runs, so a test can change the user's answer
    // between two calls. rebuildIndex likewise looks up the command on demand, which is what
    // confirmRebuildIndex uses when it is called without an argument.
    SettingsMenuActions commands{{
        .runAlert =
            [this](platform::Alert& alert) {
                ++alerts;
                alert.setSuppressionButtonChecked(tickBox);
                return response;
            },
        .playSound = [this](const std::string& name) { sounds.push_back(name); },
        .rebuildIndex = [this] { return command.get(); },
    }};
};

TEST_F(ShellRebuildTests, ConfirmationSoundsAndTheDontAskAgainBox) {
    // Cancel does nothing, even with the box ticked.
    response = platform::Alert::secondButtonReturn;
    // With the box ticked on a cancelled alert, the test can tell whether the choice is stored on
    // confirmation alone.
    tickBox = true;
    commands.confirmRebuildIndex(*command);
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(sounds, std::vector<std::string>{"Funk"});
    EXPECT_FALSE(command->rebuildInProgress());
    EXPECT_FALSE(Config::shared().skipReindexConfirm.value());

    // Confirming with the box ticked stores the choice and starts the rebuild.
    response = platform::Alert::firstButtonReturn;
    commands.confirmRebuildIndex(*command);
    EXPECT_TRUE(command->rebuildInProgress());
    EXPECT_TRUE(Config::shared().skipReindexConfirm.value());

    // While it runs: only "Basso", no alert.
    sounds.clear();
    commands.confirmRebuildIndex(*command);
    EXPECT_EQ(sounds, std::vector<std::string>{"Basso"});
    // Still 2, one alert for the cancelled request and one for the confirmed one; the request
    // during the rebuild added none.
    EXPECT_EQ(alerts, 2);

    // Once it has ended, the next command rebuilds without asking.
    platform::test::drainMainQueue();
    // The drain has run the work queued by the start of the rebuild, so this change now marks its
    // end.
    ready().set(true);
    // Fatal on purpose: if the rebuild were still running, the next request would be turned away
    // without an alert, and the count of 2 would pass for the wrong reason.
    ASSERT_FALSE(command->rebuildInProgress());
    commands.confirmRebuildIndex();  // the menus' form: the rebuild the commands were given
    EXPECT_EQ(alerts, 2);
    EXPECT_TRUE(command->rebuildInProgress());
}

// ---- Shortcut recorder

class ShellRecorderTests : public ::testing::Test {
protected:
    void SetUp() override {
        // Stored before the model is made from Config, so that each test starts from the default
        // combination.
        Config::shared().setHotkeyOpenAppCombo(KeyCombo::defaultCombo());
        // Stands in for the system's registration and counts the attempts, refused ones included.
        // On a refusal Config already holds the default combination again when the error is
        // returned, so the model is expected to end up with that one and not with the combination
        // just typed.
        model = std::make_unique<HotKeyFieldViewModel>(Config::shared(), [this] {
            ++registrations;
            if (!refuse) return platform::Result<void>::success();
            // What GlobalHotkeys does on a refusal: the previous combo is registered and stored again.
            Config::shared().setHotkeyOpenAppCombo(KeyCombo::defaultCombo());
            return platform::Result<void>(
                platform::Error(std::string(platform::HotKeyError::domain), platform::HotKeyError::taken, "taken"));
        });
    }
    void TearDown() override { Config::shared().setHotkeyOpenAppCombo(KeyCombo::defaultCombo()); }
    // Describes the press of an ordinary key. For a change of the held modifiers the tests write
    // the input out themselves, with no key code and true as the last field.
    static HotKeyFieldViewModel::KeyInput key(uint16_t code, int modifiers) { return {code, modifiers, false}; }

    platform::Application app;
    std::unique_ptr<HotKeyFieldViewModel> model;
    int registrations = 0;
    bool refuse = false;  // the system refuses the next registrations
};

// Shortcuts read as the desktop's keyboard settings write them, never with the other system's
// glyphs; screen readers hear the same words.
TEST(ShellShortcutText, ReadsAsTheDesktopWritesIt) {
    struct Case {
        KeyCombo combo;
        const char* shown;
        const char* spoken;
    };
    // The flags are or-ed together in different orders, but the text keeps one order: Shift, Ctrl,
    // Alt, Super. The last case names them as command, control, option, shift and still reads
    // "Shift+Ctrl+Alt+Super+K".
    const Case cases[] = {
        {KeyCombo::defaultCombo(), "Shift+Super+F", "Shift Super F"},
        {KeyCombo{49, KeyCombo::controlKey | KeyCombo::optionKey}, "Ctrl+Alt+Space", "Ctrl Alt Space"},
        {KeyCombo{18, KeyCombo::commandKey}, "Super+1", "Super 1"},
        {KeyCombo{40, KeyCombo::commandKey | KeyCombo::controlKey | KeyCombo::optionKey | KeyCombo::shiftKey},
         "Shift+Ctrl+Alt+Super+K", "Shift Ctrl Alt Super K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(c.combo.displayText(), c.shown);
        EXPECT_EQ(c.combo.spokenText(), c.spoken);
        EXPECT_EQ(HotKeyFieldViewModel::spokenDescription(c.combo), c.spoken);
    }
}

TEST_F(ShellRecorderTests, OnlyCombinationsWithCtrlAltOrSuperAreTaken) {
    // The code for A is 0, so zero is a real key here and must not be treated as "no key".
    constexpr uint16_t a = 0, k = 40;
    struct Case {
        const char* name;
        uint16_t code;
        int modifiers;
        bool taken;
    };
    // Shift does not qualify on its own, neither with a letter nor with Return, but may accompany
    // Ctrl. Ctrl-comma shows that the key is judged as well as the modifiers.
    const Case cases[] = {
        {"A", a, 0, false},
        {"Shift-A", a, Qt::ShiftModifier, false},
        {"Shift-Return", 36, Qt::ShiftModifier, false},
        {"Ctrl-comma", 43, Qt::ControlModifier, false},  // not a shortcut key
        {"Ctrl-A", a, Qt::ControlModifier, true},
        {"Alt-A", a, Qt::AltModifier, true},
        {"Super-A", a, Qt::MetaModifier, true},
        {"Ctrl-Shift-K", k, Qt::ControlModifier | Qt::ShiftModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted key ends the recording, so edit mode has to be switched on again for each
        // case.
        model->editModeEnabled.set(true);
        const bool consumed = model->handle(key(c.code, c.modifiers));
        EXPECT_EQ(consumed, c.taken);
        // A refused key is passed on and the recording continues, so the user can try another
        // combination.
        EXPECT_EQ(model->editModeEnabled.get(), !c.taken);
        EXPECT_EQ(HotKeyFieldViewModel::acceptedKeyCode(c.code, c.modifiers).has_value(), c.taken);
    }
}

TEST_F(ShellRecorderTests, RecordingStoresRegistersAndClearsTheHeldKeys) {
    // Idle: every key goes on, Escape included.
    EXPECT_FALSE(model->handle(key(HotKeyFieldViewModel::escapeKeyCode, 0)));
    EXPECT_FALSE(model->handle(key(40, Qt::ControlModifier)));
    EXPECT_EQ(registrations, 0);

    model->editModeEnabled.set(true);
    // A modifier pressed without a key is noted for display but not consumed, hence false here and
    // a set shiftPressed below.
    EXPECT_FALSE(model->handle({std::nullopt, Qt::ShiftModifier, true}));
    EXPECT_TRUE(model->shiftPressed.get());
    // While recording, Escape is consumed and ends the recording with the old combination kept,
    // unlike in the idle state above.
    EXPECT_TRUE(model->handle(key(HotKeyFieldViewModel::escapeKeyCode, 0)));
    EXPECT_FALSE(model->editModeEnabled.get());
    EXPECT_EQ(model->keyCombo.get(), KeyCombo::defaultCombo());

    model->editModeEnabled.set(true);
    model->handle({std::nullopt, Qt::ControlModifier | Qt::AltModifier, true});
    EXPECT_TRUE(model->handle(key(40, Qt::ControlModifier | Qt::AltModifier)));
    // 0x1800 is controlKey and optionKey together: the model translates Qt's modifiers into the
    // combination's own flags.
    EXPECT_EQ(model->keyCombo.get(), (KeyCombo{40, 0x1800}));
    // Decodes the stored text as well, because the model's value alone would not show that the
    // combination reached Config.
    EXPECT_EQ(KeyCombo::decode(Config::shared().hotkeyOpenAppJson.value()).value(), (KeyCombo{40, 0x1800}));
    // The first registration of the test: neither Escape nor the held modifiers caused one.
    EXPECT_EQ(registrations, 1);
    EXPECT_FALSE(model->editModeEnabled.get());
    // Ctrl and Alt were reported as held and no release was sent, so accepting the key has to
    // clear the flags by itself.
    EXPECT_FALSE(model->shiftPressed.get() || model->ctrlPressed.get() || model->optPressed.get() || model->cmdPressed.get());

    model->resetToDefault();
    EXPECT_EQ(model->keyCombo.get(), KeyCombo::defaultCombo());
    // Going back to the default is registered with the system too, just like a recorded
    // combination.
    EXPECT_EQ(registrations, 2);

    EXPECT_EQ(HotKeyFieldViewModel::spokenDescription(KeyCombo::defaultCombo()), "Shift Super F");
    EXPECT_EQ(HotKeyFieldViewModel::spokenDescription(KeyCombo{49, 0x1800}), "Ctrl Alt Space");
}

TEST_F(ShellRecorderTests, ARefusedShortcutKeepsThePreviousOneAndTellsTheUser) {
    refuse = true;
    lumbra::HotkeyField field(*model);
    model->editModeEnabled.set(true);
    // The key counts as consumed although the registration fails, since the combination itself is
    // acceptable.
    EXPECT_TRUE(model->handle(key(5, Qt::ControlModifier | Qt::AltModifier)));  // Ctrl-Alt-G
    EXPECT_EQ(model->keyCombo.get(), KeyCombo::defaultCombo());
    EXPECT_EQ(KeyCombo::decode(Config::shared().hotkeyOpenAppJson.value()).value(), KeyCombo::defaultCombo());
    // The model turns the error into a translated text; the field shows the same text once the
    // queued updates below have been delivered.
    EXPECT_EQ(model->registrationFailure.get(), L("hotkey_error_taken"));
    platform::test::drainMainQueue();
    QCoreApplication::processEvents();
    EXPECT_EQ(field.message().toStdString(), L("hotkey_error_taken"));
    EXPECT_EQ(field.shownText(), QStringLiteral("Shift+Super+F"));

    // A later success clears the message.
    refuse = false;
    // Any successful registration will do; the reset is the shortest way to one.
    model->resetToDefault();
    QCoreApplication::processEvents();
    EXPECT_TRUE(field.message().isEmpty());
}

TEST_F(ShellRecorderTests, TheFieldRecordsFromTypedKeys) {
    lumbra::HotkeyField field(*model);
    field.show();
    EXPECT_EQ(field.shownText(), QStringLiteral("Shift+Super+F"));
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(model->editModeEnabled.get());
    // The field's text is read after a round of event processing, so that it has taken up the
    // model's change by then.
    QCoreApplication::processEvents();
    EXPECT_EQ(field.shownText().toStdString(), L("prelude_settings_shortcut_editing_hint"));

    QTest::keyClick(&field, Qt::Key_K, Qt::ShiftModifier);  // refused: still recording
    EXPECT_TRUE(model->editModeEnabled.get());
    EXPECT_EQ(registrations, 0);
    QTest::keyClick(&field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(model->editModeEnabled.get());
    // K typed into the widget has to arrive as code 40, the code the model tests pass in by hand.
    EXPECT_EQ(model->keyCombo.get(), (KeyCombo{40, 0x1800}));
    EXPECT_EQ(registrations, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(field.shownText(), QStringLiteral("Ctrl+Alt+K"));
}

TEST_F(ShellRecorderTests, TheFieldRebindsTheSameCapsThroughEveryChange) {
    lumbra::HotkeyField field(*model);
    // Taken once, before the first change. Comparing the pointers after each step shows a label
    // that was added, removed or replaced, even when the text comes out right.
    const QList<QLabel*> labels = field.findChildren<QLabel*>();
    struct Step {
        bool recording, shift, ctrl, opt, cmd;
        const char* shown;
    };
    // Covers the three things the labels have to show: the hint, the held modifiers with a
    // trailing plus that waits for the key, and the stored combination once recording has stopped.
    // A null text stands for the hint, which depends on the language.
    const Step steps[] = {
        {true, false, false, false, false, nullptr},  // the hint alone
        {true, true, false, true, true, "Shift+Alt+Super+"},
        {true, false, true, false, false, "Ctrl+"},
        {false, false, false, false, false, "Shift+Super+F"},
    };
    for (const Step& step : steps) {
        model->editModeEnabled.set(step.recording);
        model->shiftPressed.set(step.shift);
        model->ctrlPressed.set(step.ctrl);
        model->optPressed.set(step.opt);
        model->cmdPressed.set(step.cmd);
        // Runs once after all five values are set, so the comparison sees the finished state of
        // the step and not the states in between.
        QCoreApplication::processEvents();
        const std::string expected = step.shown ? step.shown : L("prelude_settings_shortcut_editing_hint");
        EXPECT_EQ(field.shownText().toStdString(), expected);
        EXPECT_EQ(field.findChildren<QLabel*>(), labels) << expected;  // rebound, never made again
    }
}

// ---- About

TEST(ShellAboutViewTest, ShowsTheBundlesVersionAndBuild) {
    platform::Application app;
    // A bundle made from a dictionary, so the expected text does not depend on how the test
    // program was packaged. Version 2.4.1 and build 241 are joined to "2.4.1 (241)".
    platform::Bundle bundle(platform::Bundle::InfoDictionary{{"CFBundleShortVersionString", std::string("2.4.1")},
                                                             {"CFBundleVersion", std::string("241")}},
                            {});
    lumbra::AboutView view(bundle);
    EXPECT_EQ(view.versionLabel()->text(), QStringLiteral("2.4.1 (241)"));
    EXPECT_EQ(lumbra::AboutView::versionText(bundle), "2.4.1 (241)");
    // The texts come from the translation table.
    QStringList texts;
    for (auto* label : view.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromStdString(L("about_author"))));
    EXPECT_TRUE(texts.contains(QString::fromStdString(L("about_version_label"))));
    // The view has a fixed size.
    view.adjustSize();
    EXPECT_EQ(view.minimumSize(), view.maximumSize());
}

TEST(ShellAboutViewTest, LinksAndTheWebsiteGoThroughItsOpener) {
    platform::Application app;
    std::vector<std::string> opened;
    // The opener collects the URLs, so no browser is started.
    lumbra::AboutView view(platform::Bundle::main(), nullptr, [&](const platform::URL& url) { opened.push_back(url.absoluteString()); });
    // The button is recognised by its accessible name, the same text a screen reader would speak.
    for (auto* button : view.findChildren<QToolButton*>())
        if (button->accessibleName() == QString::fromStdString(L("about_open_website"))) button->click();
    // The link's signal is emitted directly, because a real click would need the position of the
    // link within the label. The label is found by the address in its text.
    for (auto* label : view.findChildren<QLabel*>())
        if (label->text().contains(QString::fromUtf8(lumbra::AboutView::privacyPolicyURL)))
            Q_EMIT label->linkActivated(QString::fromUtf8(lumbra::AboutView::privacyPolicyURL));
    // Compares order and number as well: the website comes first because its loop runs first, and
    // a second match in either loop would fail here.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://qendro.com/lumbra", lumbra::AboutView::privacyPolicyURL}));
}

TEST(ShellAboutViewTest, TheWindowFloatsOnEveryWorkspaceOverTheWindowMaterial) {
    platform::Application app;
    lumbra::openAboutWindow();
    // The window is looked up by its kind, as the test gets no pointer from opening it.
    platform::Window* window = lumbra::firstWindow(lumbra::WndKind::about);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->level(), platform::WindowLevel::floating);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint) << "kept above, as the main panel";
    EXPECT_TRUE(window->collectionBehavior() & platform::WindowCollection::canJoinAllSpaces);
    EXPECT_TRUE(window->collectionBehavior() & platform::WindowCollection::fullScreenAuxiliary);
    using Style = platform::WindowStyle;
    // The whole mask is compared, so an additional style, such as one for resizing, would fail as
    // well.
    EXPECT_EQ(window->styleMask(), Style::titled | Style::closable | Style::miniaturizable | Style::fullSizeContentView);
    EXPECT_TRUE(window->canBecomeKeyWindow());
    // Both sides are read at run time, so the check holds on desktops with and without
    // compositing.
    EXPECT_EQ(window->testAttribute(Qt::WA_TranslucentBackground), platform::Window::desktopComposites());

    auto* view = dynamic_cast<lumbra::AboutView*>(window->contentView());
    ASSERT_NE(view, nullptr);
    pavane::MaterialView* backdrop = view->backdrop();
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->material(), pavane::Material::underWindowBackground);
    EXPECT_EQ(backdrop->blendingMode(), pavane::BlendingMode::withinWindow);
    EXPECT_FALSE(backdrop->alwaysActive()) << "follows whether the window is active";
    EXPECT_EQ(backdrop->geometry(), view->rect()) << "fills the view";
    // Qt stacks sibling widgets in the order of children(), the first at the back, so the first
    // child that is a widget is the lowest. Children that are not widgets, such as a layout, are
    // skipped by the cast.
    QWidget* lowest = nullptr;
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !lowest) lowest = widget;
    EXPECT_EQ(lowest, backdrop) << "behind everything else";

    window->close();
    // Delivers pending deferred deletions by hand, since no event loop is running that would do
    // it. The window is then gone before app is destroyed and cannot be found by the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ShellAboutViewTest, TheWindowFollowsALanguageSwitch) {
    platform::Application app;
    lumbra::openAboutWindow();
    platform::Window* window = nullptr;
    for (auto* w : platform::Window::allWindows())
        if (lumbra::kind(*w) == lumbra::WndKind::about) window = w;
    ASSERT_NE(window, nullptr);
    const std::string appName = divodizara::appName(platform::Bundle::main());
    // Names the language explicitly, so the expected title does not move along with the switch
    // under test.
    auto title = [&](const char* code) {
        return pavane::localized("about_wnd_title", std::string(code), {appName});
    };
    // English is the expected start, which depends on earlier tests having taken back their choice
    // of language.
    EXPECT_EQ(window->windowTitle().toStdString(), title("en"));

    // Uses the application's shared language object, not a separate one as in the menu tests, so
    // the choice has to be withdrawn below.
    lumbra::AppLanguage::shared().set(std::string("de"));
    platform::test::drainMainQueue();
    EXPECT_EQ(window->windowTitle().toStdString(), title("de"));
    // Withdrawn while the window is still open, then drained, so that the window handles the
    // change before it is closed.
    lumbra::AppLanguage::shared().set(std::nullopt);
    platform::test::drainMainQueue();

    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
