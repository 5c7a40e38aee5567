// The tile's context menu as tables of entries, the grouping check mark, the ignore submenu and
// list edits, Open With chosen by keyboard or click (a failed launch told), the neighbour
// hand-off, and the volume eject with its one retry.

#include "app/tiles/EjectVolume.h"
#include "app/tiles/FileTileCtxMenu.h"
#include "app/fileops/TileActions.h"

#include "app/base/DiagLog.h"
#include "app/cache/EjectProgress.h"
#include "app/model/FileActivityStore.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/viewmodel/Caches.h"
#include "app/uicommon/tests/AnsweredAlerts.h"
#include "app/viewmodelui/QtViewModelHost.h"
#include "Divodizara/system/tests/GioTestSupport.h"
#include "Pavane/foundation/Localization.h"
#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/files/VolumeEject.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/files/Workspace.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/Menu.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

namespace {

using lumbra::CtxEntry;
using lumbra::FileTileCtxMenu;
using lumbra::RecentFile;
using lumbra::SelectionHolder;
using platform::URL;

// Looks the item's applications up and waits until the cache keeps them: the menu then lists them
// as it opens, as every menu after an item's first does.
void keepOpenWithApps(lumbra::Caches& caches, const URL& item) {
    caches.openWithApps(item, {});
    ASSERT_TRUE(platform::test::runMainUntil([&] { return caches.keptOpenWithApps(item) != nullptr; }));
}

RecentFile menuRecord(const URL& url, bool directory, bool volume = false) {
    RecentFile r;
    r.url = url;
    r.name = url.lastPathComponent();
    r.isDirectory = directory;
    r.isExternalVolume = volume;
    return r;
}

// Runs `step` on the next turns of the event loop (a modal dialog's own loop included) until it
// returns true: what a person does once a window is up.
void untilTrue(std::function<bool()> step) {
    QTimer::singleShot(0, qApp, [step] {
        if (!step()) untilTrue(step);
    });
}

// The keys of the entries, "-" for a divider, "share" for the share menu.
std::vector<std::string> keysOf(const std::vector<CtxEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        if (e.kind == CtxEntry::Kind::divider) out.push_back("-");
        else if (e.kind == CtxEntry::Kind::share) out.push_back("share");
        else out.push_back(e.titleKey);
    }
    return out;
}

struct MenuHarness {
    SelectionHolder holder;
    std::vector<URL> displayed;
    std::vector<std::string> copied;
    // The menu's own stores and caches: nothing of the process's is read or written.
    platform::UserDefaults defaults{platform::test::tempHome() + "/menu-defaults.json"};
    lumbra::FileActivityStore activity{platform::test::tempHome() + "/menu-activity.json"};
    lumbra::GroupOverrideStore overrides{defaults, activity};
    lumbra::FolderGroupingManager grouping{defaults, overrides};
    lumbra::Caches caches;
    lumbra::CtxMenuHooks hooks() {
        lumbra::CtxMenuHooks h;
        h.holder = &holder;
        h.caches = &caches;
        h.actions.groupOverrides = &overrides;
        h.actions.grouping = &grouping;
        h.displayed = [this] { return displayed; };
        h.addShareMenu = [](platform::Menu&, const std::vector<URL>&) {};
        h.copyText = [this](const std::string& t) { copied.push_back(t); };
        h.hasProgram = [](const std::string& p) { return p == "gnome-disks"; };
        return h;
    }
};

}  // namespace

TEST(TileCtxMenu, MenusByKindAsTables) {
    const std::string home = platform::test::tempHome();
    platform::test::writeFile("Docs/a.txt", "x");
    platform::test::writeFile("Tool.app/x", "x");
    platform::test::writeFile("Applications Backup/x.txt", "x");
    struct Case {
        const char* what;
        RecentFile file;
        bool selectIt;
        std::vector<std::string> keys;
    };
    const std::vector<std::string> several = {"main_window_context_menu_get_info", "main_window_context_multi_selection_copy_paths",
                                              "share", "-", "main_window_context_move_to_bin"};
    const std::vector<std::string> fileTail = {"main_window_context_menu_show_in_finder", "main_window_context_menu_get_info",
                                               "main_window_context_rename"};
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<std::string> copyRows = {"-", "main_window_context_copy", "main_window_context_copy_path", "share", "-", "-"};
    const std::vector<std::string> ignoreRows = {"main_window_context_ignore", "-", "main_window_context_move_to_bin"};
    const std::vector<Case> cases = {
        {"nothing selected", menuRecord(URL::fileURLWithPath(home + "/Docs/a.txt", false), false), false, several},
        {"a file", menuRecord(URL::fileURLWithPath(home + "/Docs/a.txt", false), false), true,
         join({fileTail, {"main_window_context_menu_open_in"}, copyRows, ignoreRows})},
        {"a plain folder", menuRecord(URL::fileURLWithPath(home + "/Docs", true), true), true,
         join({{"main_window_context_grouping", "-"}, fileTail, {"main_window_context_menu_open_in"}, copyRows, ignoreRows})},
        {"an application bundle", menuRecord(URL::fileURLWithPath(home + "/Tool.app", true), true), true,
         join({fileTail, copyRows, ignoreRows})},
        {"a path with /Applications", menuRecord(URL::fileURLWithPath(home + "/Applications Backup/x.txt", false), false), true,
         join({fileTail, {"main_window_context_menu_open_in"}, copyRows, {"main_window_context_path_ignore_this_app"}})},
        {"an external volume", menuRecord(URL::fileURLWithPath("/media/u/Disk", true), true, true), true,
         {"main_window_context_menu_show_in_finder", "main_window_context_menu_get_info", "-", "main_window_context_copy_path", "-",
          "main_window_context_open_disk_utility", "main_window_context_eject"}},
    };
    for (const auto& c : cases) {
        MenuHarness h;
        h.displayed = {c.file.url};
        if (c.selectIt) h.holder.setSelection({c.file.url});
        FileTileCtxMenu menu(c.file, h.hooks());
        EXPECT_EQ(keysOf(menu.entries()), c.keys) << c.what;
        if (c.file.isExternalVolume) {
            for (const auto& e : menu.entries()) {
                EXPECT_TRUE(e.key.isEmpty()) << "a volume's menu has no shortcuts";
            }
        }
    }
}

TEST(TileCtxMenu, CopyPathsTakesOnlyDisplayedSelectedItems) {
    MenuHarness h;
    const URL a = URL::fileURLWithPath("/x/a", false), b = URL::fileURLWithPath("/x/b", false), gone = URL::fileURLWithPath("/x/gone", false);
    FileTileCtxMenu empty(menuRecord(a, false), h.hooks());
    empty.copySelectedPaths();
    EXPECT_EQ(h.copied, std::vector<std::string>{""});
    h.displayed = {a, b};
    h.holder.setSelection({a, b, gone});
    FileTileCtxMenu menu(menuRecord(a, false), h.hooks());
    EXPECT_EQ(menu.displayedSelection().size(), 2u);
    menu.copySelectedPaths();
    EXPECT_EQ(h.copied.back(), "/x/a\n/x/b");
}

TEST(TileCtxMenu, GroupingCheckMarkFollowsTheOverride) {
    MenuHarness h;
    const std::string home = platform::test::tempHome();
    platform::test::writeFile("Group/x", "x");
    const URL folder = URL::fileURLWithPath(home + "/Group", true);
    // The menu's own grouping stores: nothing of the process's is read or written.
    platform::UserDefaults defaults(home + "/grouping-defaults.json");
    lumbra::FileActivityStore activity(home + "/activity.json");
    lumbra::GroupOverrideStore overrides(defaults, activity);
    lumbra::FolderGroupingManager grouping(defaults, overrides);
    lumbra::CtxMenuHooks hooks = h.hooks();
    hooks.actions.groupOverrides = &overrides;
    hooks.actions.grouping = &grouping;
    FileTileCtxMenu menu(menuRecord(folder, true), hooks);
    auto titles = [&] {
        std::vector<bool> checked;
        for (const auto& e : menu.groupingSubmenu(folder)) checked.push_back(e.title.startsWith(QStringLiteral("✓  ")));
        return checked;
    };
    EXPECT_EQ(titles(), (std::vector<bool>{true, false, false}));
    lumbra::setGroupingMode(lumbra::GroupOverride::Mode::alwaysExpand, folder, hooks.actions);
    EXPECT_EQ(titles(), (std::vector<bool>{false, false, true}));
    menu.groupingSubmenu(folder)[1].action();  // Always collapse: saved, and the folder is grouped
    EXPECT_EQ(titles(), (std::vector<bool>{false, true, false}));
    lumbra::GroupOverrideStore reloaded(defaults, activity);
    EXPECT_EQ(reloaded.state().read([&](const auto& map) { return lumbra::GroupOverrideStore::mode(map, folder.path()); }),
              lumbra::GroupOverride::Mode::alwaysCollapse);
    ASSERT_EQ(grouping.groupedFolders().size(), 1u);
    EXPECT_EQ(grouping.groupedFolders()[0].url, folder);
    menu.groupingSubmenu(folder)[0].action();  // Auto
    EXPECT_EQ(titles(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(grouping.groupedFolders().empty());
}

TEST(TileCtxMenu, IgnoreSubmenuAndEdits) {
    const std::string home = platform::test::tempHome();
    MenuHarness h;
    auto defaults = std::make_shared<platform::UserDefaults>(home + "/menu-defaults.json");
    lumbra::Config config{std::make_shared<basalt::ConfigUserDefaults>(defaults)};
    std::vector<std::any> sent;
    lumbra::CtxMenuHooks hooks = h.hooks();
    hooks.actions.config = &config;
    hooks.actions.sendSpotlight = [&](const std::any& s) { sent.push_back(s); };

    const URL pdf = URL::fileURLWithPath(home + "/Documents/A/Report.PDF", false);
    FileTileCtxMenu fileMenu(menuRecord(pdf, false), hooks);
    auto entries = fileMenu.ignoreSubmenu();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].titleKey, "main_window_context_ignore_this_file");
    EXPECT_NE(entries[1].title.indexOf(QStringLiteral("*.PDF")), -1) << entries[1].title.toStdString();
    ASSERT_EQ(entries[2].children.size(), 2u);
    EXPECT_EQ(entries[2].children[0].title, QStringLiteral("Documents"));
    EXPECT_EQ(entries[2].children[1].title, QStringLiteral(" A"));

    const URL folder = URL::fileURLWithPath(home + "/Documents/A.b", true);
    FileTileCtxMenu folderMenu(menuRecord(folder, true), hooks);
    auto folderEntries = folderMenu.ignoreSubmenu();
    EXPECT_EQ(folderEntries[0].titleKey, "main_window_context_ignore_this_folder");
    EXPECT_EQ(folderEntries[1].titleKey, "main_window_context_ignore_folder_in_folder_path") << "no extension entry for a folder";
    ASSERT_EQ(folderEntries[1].children.size(), 1u);

    // The extension is stored as written; the same file twice is stored twice.
    entries[1].action();
    entries[0].action();
    entries[0].action();
    platform::test::drainMainQueue();
    EXPECT_EQ(config.ignoredExtensionsJSON.value().find("\"PDF\"") != std::string::npos, true) << config.ignoredExtensionsJSON.value();
    EXPECT_EQ(lumbra::Config::decodeURLs(config.ignoredFilesJSON.value()), (std::vector<URL>{pdf, pdf}));
    EXPECT_EQ(sent.size(), 3u);
}

// Open With in the menu as the application pops it up (a modal menu over the panel), driven the
// way a person does: keys go to the panel's window as the window system delivers them, or a click
// on the entry. A launch that starts hides the main window and tells nothing; one that fails keeps
// the window up, plays the error sound and tells, in an alert, the application, the file and why.
TEST(TileCtxMenu, OpenWithByKeyboardOrClickLaunchesOrTellsOfTheFailure) {
    const std::string home = platform::test::tempHome();
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/a.txt", "x"), false);
    const URL starts = URL::fileURLWithPath(
        platform::test::writeFile(".local/share/applications/lumbra-test-viewer.desktop",
                                  "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\n"),
        false);
    const URL missing = URL::fileURLWithPath(home + "/.local/share/applications/lumbra-test-gone.desktop", false);
    // After the keys: nothing more, a click on the second application, or the pointer resting on it
    // and Return.
    enum class Input { keys, click, hoverAndReturn };
    struct Case {
        const char* what;
        std::vector<Qt::Key> keys;  // from the menu as it opens; Right opens Open With on its first app
        Input input;
        bool fails;
    };
    // The parent menu of a file: Show in File Manager, Properties, Rename, Open With.
    const std::vector<Qt::Key> toOpenWith = {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right};
    auto with = [&](std::vector<Qt::Key> more) {
        std::vector<Qt::Key> all = toOpenWith;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<Case> cases = {
        {"Return on the default application", with({Qt::Key_Return}), Input::keys, false},
        {"Enter on the second application, past the divider", with({Qt::Key_Down, Qt::Key_Enter}), Input::keys, true},
        {"a click on the second application", toOpenWith, Input::click, true},
        {"Return on the second application under the pointer", toOpenWith, Input::hoverAndReturn, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MenuHarness h;
        h.displayed = {file};
        h.holder.setSelection({file});
        lumbra::Caches caches({.applicationsFor = [&](const URL&) {
            return std::vector<lumbra::OpenWithApp>{{starts, "Viewer", ""}, {missing, "Gone Editor", ""}};
        }});
        keepOpenWithApps(caches, file);
        std::vector<std::string> hidden;
        int sounds = 0;
        struct Told {
            std::string app, item, reason;
        };
        std::vector<Told> notices;
        lumbra::CtxMenuHooks hooks = h.hooks();
        hooks.caches = &caches;
        hooks.hasProgram = [](const std::string&) { return false; };
        hooks.hideMainWindow = [&](const std::string& reason) { hidden.push_back(reason); };
        hooks.renameSelection = [&] { hidden.push_back("rename"); };
        hooks.playErrorSound = [&] { ++sounds; };
        hooks.tellLaunchFailed = [&](const std::string& app, const URL& item, const platform::Error& why) {
            notices.push_back({app, item.path(), why.localizedDescription()});
        };

        QWidget panel;
        panel.resize(400, 400);
        panel.show();
        QApplication::setActiveWindow(&panel);
        // A menu takes the pointer as moved only once it is away from where it rested when the
        // menu opened: rest it away from the entries (an earlier case left it on one).
        QCursor::setPos(panel.mapToGlobal(QPoint(390, 390)));
        QCoreApplication::processEvents();  // the move reaches the panel before the menu opens
        platform::Menu menu;
        FileTileCtxMenu(menuRecord(file, false), hooks).populate(menu);
        bool drove = false;
        platform::DispatchQueue::main()->async([&] {
            for (Qt::Key key : c.keys) QTest::keyClick(panel.windowHandle(), key);
            drove = true;
            if (c.input != Input::keys) {
                auto* openWith = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (openWith && openWith != &menu && openWith->actions().size() > 2) {
                    QAction* second = openWith->actions().at(2);
                    EXPECT_EQ(second->text(), QStringLiteral("Gone Editor"));
                    const QPoint at = openWith->actionGeometry(second).center();
                    if (c.input == Input::click) {
                        QTest::mouseClick(openWith, Qt::LeftButton, {}, at);
                    } else {
                        QTest::mouseMove(openWith, at);
                        EXPECT_EQ(openWith->activeAction(), second);
                        QTest::keyClick(panel.windowHandle(), Qt::Key_Return);
                    }
                } else {
                    ADD_FAILURE() << "the keys did not open Open With";
                }
            }
            // Whatever went wrong above, the modal menu must end.
            while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        const platform::MenuItem chosen = menu.popUp(panel.mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(drove);
        ASSERT_TRUE(chosen.isValid()) << "an entry was chosen";
        EXPECT_EQ(chosen.title(), QString::fromLatin1(c.fails ? "Gone Editor" : "Viewer"));
        if (!c.fails) {
            EXPECT_EQ(hidden, std::vector<std::string>{"CtxMenuOpenWith(url:)"});
            EXPECT_EQ(sounds, 0);
            EXPECT_TRUE(notices.empty());
            continue;
        }
        EXPECT_TRUE(hidden.empty()) << "the window stays up with the notice";
        EXPECT_EQ(sounds, 1);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].app, "Gone Editor");
        EXPECT_EQ(notices[0].item, file.path());
        EXPECT_FALSE(notices[0].reason.empty()) << "the launch's own reason is told";
    }
}

// What the tile menu and the view models' host hand to the desktop, refused by it, as a person
// meets it: a desktop (the fixture's) with no file manager on the bus, no application for a text
// file or a folder, and an Open With entry whose program is gone. Each refusal is an alert in the
// interface language that names the file; none is only logged.
TEST(TileCtxMenu, EveryRefusalOfTheDesktopIsTold) {
    GIO_ISOLATED_TEST_BODY();
    const std::string home = platform::test::tempHome();
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/a.txt", "x"), false);
    const URL gone = URL::fileURLWithPath(
        platform::test::writeFile(".local/share/applications/lumbra-test-gone.desktop",
                                  "[Desktop Entry]\nType=Application\nName=Gone Editor\nExec=/nonexistent/gone-editor %f\n"),
        false);
    MenuHarness h;
    h.displayed = {file};
    h.holder.setSelection({file});
    lumbra::Caches caches({.applicationsFor = [&](const URL&) { return std::vector<lumbra::OpenWithApp>{{gone, "Gone Editor", ""}}; }});
    keepOpenWithApps(caches, file);
    lumbra::CtxMenuHooks hooks = h.hooks();
    hooks.caches = &caches;
    hooks.hasProgram = [](const std::string&) { return false; };
    hooks.playErrorSound = [] {};
    std::vector<std::string> hidden;
    hooks.hideMainWindow = [&](const std::string& reason) { hidden.push_back(reason); };
    const auto entries = FileTileCtxMenu(menuRecord(file, false), hooks).entries();
    auto entry = [&](const std::string& key) {
        for (const auto& e : entries)
            if (e.titleKey == key) return e;
        ADD_FAILURE() << "no entry " << key;
        return CtxEntry{};
    };
    const CtxEntry openWith = entry("main_window_context_menu_open_in");
    ASSERT_FALSE(openWith.children.empty());
    lumbra::QtViewModelHost host;
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string title;
    };
    const std::vector<Case> cases{
        {"Show in the file manager", [&] { entry("main_window_context_menu_show_in_finder").action(); },
         pavane::localized("alert_desktop_reveal_failed", std::nullopt, {"a.txt"})},
        {"Open With an application that is gone", [&] { openWith.children.front().action(); },
         pavane::localized("menu_open_with_failed", std::nullopt, {"Gone Editor", "a.txt"})},
        {"Open (the main view model's command)", [&] { host.openWithAssociatedApp(file); },
         pavane::localized("alert_desktop_open_failed", std::nullopt, {"a.txt"})},
        {"Get Info", [&] { host.openInfoWindow(file); }, pavane::localized("alert_desktop_info_failed", std::nullopt, {"a.txt"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Open's refusal comes from a worker: waited for.
        const auto told = lumbra::test::answerAlerts(c.act, {}, 1);
        ASSERT_EQ(told.size(), 1u) << "the refusal is told";
        EXPECT_EQ(told[0].title, c.title);
        EXPECT_FALSE(told[0].text.empty()) << "with the desktop's reason";
    }
    EXPECT_TRUE(hidden.empty()) << "a launch that failed leaves the panel up";
}

// Open with the default application reads the file's type and the desktop's association lists
// off the main thread: the command returns before the desktop's answer, and its refusal (no
// application for the fixture's text file) is told when the answer comes.
TEST(TileCtxMenu, OpenWithTheDefaultApplicationAnswersFromAWorker) {
    GIO_ISOLATED_TEST_BODY();
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/later.txt", "x"), false);
    lumbra::QtViewModelHost host;
    const auto toldAtOnce = lumbra::test::answerAlerts([&] { host.openWithAssociatedApp(file); });
    EXPECT_TRUE(toldAtOnce.empty()) << "the look-up and its refusal ran before the command returned";
    const auto told = lumbra::test::answerAlerts([] {}, {}, 1);
    ASSERT_EQ(told.size(), 1u) << "the refusal is told when the answer comes";
    EXPECT_EQ(told[0].title, pavane::localized("alert_desktop_open_failed", std::nullopt, {"later.txt"}));
}

// "Other application…" as a person uses it: the applications installed for them, by name, in
// Lumbra's chooser, from a fixture desktop whose folders hold what desktops hold: the person's own
// entries (one standing in for a system entry of the same desktop ID, one with a FIFO for its icon
// file), a subfolder's entry, and entries a chooser leaves out (hidden, NoDisplay, a Hidden entry of
// the person's over a system one, no Exec, no application, a program that is gone, malformed, and
// a FIFO in place of an entry). Typing narrows the names; Return opens the file with the chosen
// application, whose program gets the file as its argument, and hides the panel.
TEST(TileCtxMenu, OtherApplicationListsTheInstalledApplicationsAndOpensWithTheChosenOne) {
    GIO_ISOLATED_TEST_BODY();
    const std::string home = platform::test::tempHome();
    const URL file = URL::fileURLWithPath(platform::test::writeFile("Docs/plan one.txt", "x"), false);
    const std::string user = gio_test::appsDir(), system = home + "/sys/applications";
    // The program writes its arguments into a FIFO, which the test reads once it has.
    const std::string argvFifo = home + "/argv";
    ASSERT_EQ(::mkfifo(argvFifo.c_str(), 0600), 0);
    const std::string program = platform::test::writeFile("bin/writer", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argvFifo + "'\n");
    ::chmod(program.c_str(), 0755);
    const std::string fifoIcon = home + "/icons/fifo.png";
    std::filesystem::create_directories(home + "/icons");
    ASSERT_EQ(::mkfifo(fifoIcon.c_str(), 0600), 0);
    auto entry = [](const std::string& path, const std::string& body) { platform::test::writeFile(path, "[Desktop Entry]\n" + body); };
    entry(user + "/alpha.desktop", "Type=Application\nName=Alpha Writer\nIcon=" + fifoIcon + "\nExec=" + program + " --open %f %d %D %n %N %v %m\n");
    entry(user + "/viewer.desktop", "Type=Application\nName=Mine Viewer\nExec=" + program + " %U\n");
    entry(system + "/viewer.desktop", "Type=Application\nName=System Viewer\nExec=" + program + " %U\n");
    entry(user + "/gone-by-hand.desktop", "Type=Application\nName=Removed By Hand\nHidden=true\nExec=" + program + "\n");
    entry(system + "/gone-by-hand.desktop", "Type=Application\nName=System Removed\nExec=" + program + "\n");
    entry(system + "/kde/beta.desktop", "Type=Application\nName=Beta Reader\nIcon=beta\nExec=" + program + " %F\n");
    entry(system + "/hidden.desktop", "Type=Application\nName=Hidden App\nHidden=true\nExec=" + program + "\n");
    entry(system + "/nodisplay.desktop", "Type=Application\nName=Settings Module\nNoDisplay=true\nExec=" + program + "\n");
    entry(system + "/noexec.desktop", "Type=Application\nName=No Exec\n");
    entry(system + "/link.desktop", "Type=Link\nName=A Link\nURL=https://example.org\n");
    entry(system + "/gone.desktop", "Type=Application\nName=Gone Program\nExec=/nonexistent/gone %f\n");
    platform::test::writeFile(system + "/broken.desktop", "this is [not a desktop entry\n\x01\x02");
    ASSERT_EQ(::mkfifo((system + "/fifo.desktop").c_str(), 0600), 0);

    const auto listed = platform::Workspace::shared().installedApplications();
    std::vector<std::string> names, ids;
    for (const auto& app : listed) {
        names.push_back(app.name);
        ids.push_back(app.id);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha Writer", "Beta Reader", "Mine Viewer"}));
    EXPECT_EQ(ids, (std::vector<std::string>{"alpha.desktop", "kde-beta.desktop", "viewer.desktop"}));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[2].url.path(), user + "/viewer.desktop") << "the person's entry stands in for the system's";
    EXPECT_EQ(listed[0].icon, fifoIcon);

    MenuHarness h;
    h.displayed = {file};
    h.holder.setSelection({file});
    lumbra::Caches caches({.applicationsFor = [](const URL&) { return std::vector<lumbra::OpenWithApp>{}; }});
    lumbra::CtxMenuHooks hooks = h.hooks();
    hooks.caches = &caches;
    hooks.hasProgram = [](const std::string&) { return false; };
    std::vector<std::string> hidden;
    hooks.hideMainWindow = [&](const std::string& reason) { hidden.push_back(reason); };
    CtxEntry other;
    for (const auto& e : FileTileCtxMenu(menuRecord(file, false), hooks).entries())
        if (e.titleKey == "main_window_context_menu_open_in")
            for (const auto& child : e.children)
                if (child.titleKey == "menu_open_with_other") other = child;
    ASSERT_TRUE(other.action) << "Open With offers another application";

    struct Case {
        const char* what;
        const char* typed;
        std::vector<std::string> shown;
        Qt::Key key;
        std::vector<std::string> hidden;
    };
    const std::vector<Case> cases{
        {"Escape opens nothing", "", {"Alpha Writer", "Beta Reader", "Mine Viewer"}, Qt::Key_Escape, {}},
        {"typed, then Return on the one shown", "writ", {"Alpha Writer"}, Qt::Key_Return, {"openWithOtherApp(_:)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hidden.clear();
        std::vector<std::string> shown, rows;
        std::string title;
        untilTrue([&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("applicationChooser")) return false;
            auto* list = dialog->findChild<QListWidget*>();
            if (list->count() == 0) return false;  // the installed applications are still read
            title = dialog->windowTitle().toStdString();
            for (int row = 0; row < list->count(); ++row) rows.push_back(list->item(row)->text().toStdString());
            QWidget* keyboard = dialog->focusWidget();  // the filter field
            QTest::keyClicks(keyboard, QString::fromUtf8(c.typed));
            for (int row = 0; row < list->count(); ++row)
                if (!list->item(row)->isHidden()) shown.push_back(list->item(row)->text().toStdString());
            QTest::keyClick(keyboard, c.key);
            if (dialog->isVisible()) dialog->reject();
            return true;
        });
        other.action();
        EXPECT_EQ(title, pavane::localized("app_chooser_title", std::nullopt, {"plan one.txt"}));
        EXPECT_EQ(rows, names) << "the chooser lists the installed applications by name";
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(hidden, c.hidden);
    }
    // The program got the file as one argument (its name holds a space); the deprecated field
    // codes were dropped, not passed on.
    EXPECT_EQ(gio_test::readFifo(argvFifo), "--open\n" + file.path() + "\n");
}

TEST(TileCtxMenu, WatchListRemovalKeepsFoldersOnUnmountedVolumes) {
    const std::string home = platform::test::tempHome();
    auto defaults = std::make_shared<platform::UserDefaults>(home + "/watch-defaults.json");
    lumbra::Config config{std::make_shared<basalt::ConfigUserDefaults>(defaults)};
    platform::test::writeFile("keep/x", "x");
    platform::test::writeFile("drop/x", "x");
    const URL keep = URL::fileURLWithPath(home + "/keep", true), drop = URL::fileURLWithPath(home + "/drop", true);
    const URL gone = URL::fileURLWithPath(home + "/gone", true);
    const URL volume = URL::fileURLWithPath("/mnt/lumbra-unmounted-disk/Photos", true);
    config.watchListJSON.setValue(*lumbra::Config::encodeURLs({keep, gone, volume, drop}));
    int signals = 0;
    lumbra::TileActionHooks hooks;
    hooks.config = &config;
    hooks.sendSpotlight = [&](const std::any&) { ++signals; };
    lumbra::removeFromWatchList(drop, hooks);
    EXPECT_EQ(config.watchList(), (std::vector<URL>{keep, volume}));
    EXPECT_EQ(signals, 1);
}

TEST(TileCtxMenu, NeighbourTable) {
    const URL a = URL::fileURLWithPath("/n/a", false), b = URL::fileURLWithPath("/n/b", false), c = URL::fileURLWithPath("/n/c", false);
    struct Case {
        std::vector<URL> displayed;
        URL leaving;
        std::set<URL> expected;
    };
    const Case cases[] = {
        {{a, b, c}, c, {b}}, {{a, b}, a, {b}}, {{a}, a, {a}}, {{a, b}, c, {a}},
    };
    for (const auto& k : cases) {
        SelectionHolder holder;
        holder.setSelection({a});
        lumbra::selectNeighbour(k.leaving, k.displayed, holder);
        EXPECT_EQ(holder.selection.get(), k.expected) << k.leaving.path();
    }
}

TEST(VolumeEjectFlow, OneRequestAtATimeOneRetryWhenBusy) {
    platform::ScopedManualClock clock;
    const URL volume = URL::fileURLWithPath("/media/u/Disk", true);
    std::vector<platform::Result<void>> answers;
    int calls = 0;
    std::vector<URL> neighbours;
    std::vector<lumbra::LBSignal::ErrorPush> errors;
    lumbra::EjectServices services;
    services.eject = [&](const std::string&, std::function<void(platform::Result<void>)> done) {
        auto answer = answers[calls++];
        platform::DispatchQueue::main()->async([done, answer] { done(answer); });
    };
    services.selectNeighbour = [&](const URL& u) { neighbours.push_back(u); };
    services.sendError = [&](const lumbra::LBSignal::ErrorPush& e) { errors.push_back(e); };
    lumbra::EjectProgress progress;
    lumbra::DiagLog diagLog;
    services.progress = &progress;
    services.log = &diagLog;
    const platform::Error busy(platform::VolumeEject::domain, platform::VolumeEject::busyCode, "busy");

    answers = {busy, platform::Result<void>()};
    lumbra::ejectVolume(volume, services);
    lumbra::ejectVolume(volume, services);  // dropped: one under way
    EXPECT_TRUE(progress.contains(volume.path()));
    platform::test::drainMainQueue();
    EXPECT_EQ(calls, 1);
    clock->advanceSeconds(0.4);
    platform::test::drainMainQueue();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(neighbours, std::vector<URL>{volume});
    EXPECT_FALSE(progress.contains(volume.path()));
    const auto log = diagLog.entries();
    ASSERT_EQ(log.size(), 3u) << "one start for the two requests";
    EXPECT_NE(log[0].find("[eject] start"), std::string::npos);
    EXPECT_NE(log[1].find("[eject] busy (-47), retrying"), std::string::npos);
    EXPECT_NE(log[2].find("[eject] ok (after retry)"), std::string::npos);

    calls = 0;
    answers = {platform::Error::posix(EIO, "gone")};
    lumbra::ejectVolume(volume, services);
    platform::test::drainMainQueue();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].operation, std::optional<std::string>("eject"));
    EXPECT_EQ(errors[0].context, std::optional<std::string>("Disk"));
    EXPECT_EQ(calls, 1) << "no retry for other errors";
    EXPECT_FALSE(progress.contains(volume.path()));
}
