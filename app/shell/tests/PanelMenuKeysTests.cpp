// Keys while a menu of the panel is open, on the panel the application delegate builds: a click
// (a right-click on a tile or in the name field) or the Menu key opens the menu through the panel's
// window, and each key goes to a window as the X server hands it over (the panel's, which keeps the
// focus, or the menu's, which grabs the keyboard), so the panel's shortcuts see it first exactly as
// in the running application.

#include "app/shell/tests/ShellTestSupport.h"

#include "app/grid/InternalCollectionView.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/mainwindow/FileFilterPanel.h"
#include "app/mainwindow/RecentsWndView.h"
#include "app/mainwindow/SettingsBtn.h"
#include "app/shell/MainWndController.h"
#include "app/tiles/FileTile.h"
#include "app/tiles/RenameTextField.h"
#include "app/viewmodel/tests/ScriptedHost.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using lumbra::Config;
using platform::URL;

// The quiet subsystems with one application that opens every file: a desktop entry that starts.
class MenuSubsystems : public lumbra::test::QuietSubsystems {
public:
    explicit MenuSubsystems(URL viewer)
        : caches_(lumbra::Caches::Services{
              .applicationsFor = [viewer](const URL&) { return std::vector<lumbra::OpenWithApp>{{viewer, "Viewer", ""}}; }}) {}
    lumbra::Caches& caches() override { return caches_; }

private:
    lumbra::Caches caches_;
};

// Visible menus, innermost last.
std::vector<QMenu*> openMenus() {
    std::vector<QMenu*> menus;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) menus.push_back(menu);
    std::sort(menus.begin(), menus.end(), [](QMenu* a, QMenu* b) { return a->isAncestorOf(b); });
    return menus;
}

class PanelMenuKeys : public ::testing::Test {
protected:
    void SetUp() override {
        lumbra::test::resetShellSettings();
        Config::shared().preludePassed.setValue(true);
        selection().renamingURL.set(std::nullopt);
        const URL viewer = URL::fileURLWithPath(
            platform::test::writeFile(".local/share/applications/lumbra-test-viewer.desktop",
                                      "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\n"),
            false);
        auto subsystems = std::make_unique<MenuSubsystems>(viewer);
        // The application looked up and kept before the menu opens, so Open With lists it for the keys.
        lumbra::Caches& caches = subsystems->caches();
        caches.openWithApps(item, {});
        ASSERT_TRUE(platform::test::runMainUntil([&] { return caches.keptOpenWithApps(item) != nullptr; }));
        lumbra::RecentsModel& recents = subsystems->recentsModel();
        delegate = std::make_unique<lumbra::AppDelegate>(std::move(subsystems));
        app.setDelegate(delegate.get());
        app.finishLaunching();
        ASSERT_TRUE(panel());
        platform::test::drainMainQueue();
        // The one file listed, handed over as the list pipeline hands it.
        recents.handleRecentsUpdate({item});
        QApplication::setActiveWindow(panel());
        platform::test::drainMainQueue();
        selection().setSelection({item});
        // The grid takes the holder's selection a moment later.
        clock->advanceSeconds(0.2);
        platform::test::drainMainQueue();
        ASSERT_TRUE(panel()->isVisible());
        ASSERT_TRUE(panel()->isActiveWindow());
        recorder.clear();
    }
    void TearDown() override {
        selection().renamingURL.set(std::nullopt);
        selection().setSelection({});
        app.setDelegate(nullptr);
        delegate.reset();
        platform::test::drainMainQueue();
    }
    QWidget* panel() const { return delegate->mainWnd.data(); }
    static lumbra::SelectionHolder& selection() { return lumbra::SelectionHolder::shared(); }
    template <class T>
    T* find() const {
        for (QWidget* w : panel()->findChildren<QWidget*>())
            if (auto* hit = dynamic_cast<T*>(w)) return hit;
        return nullptr;
    }
    lumbra::FileTile* tile() const {
        auto* grid = panel()->findChild<lumbra::InternalCollectionView*>();
        if (!grid) return nullptr;
        for (QWidget* w : grid->findChildren<QWidget*>())
            if (auto* t = dynamic_cast<lumbra::FileTile*>(w); t && t->url() == item && t->isVisible()) return t;
        return nullptr;
    }
    // A click on `widget` (a right-click on a tile) through the panel's window; `whileOpen` runs
    // inside the menu's own loop, and whatever it left open is closed after it.
    void withMenuFrom(QWidget* widget, Qt::MouseButton button, const std::function<void()>& whileOpen) {
        ASSERT_TRUE(widget);
        bool ran = false;
        platform::DispatchQueue::main()->async([&] {
            ran = true;
            if (openMenus().empty()) ADD_FAILURE() << "the click opened no menu";
            else whileOpen();
            while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        QTest::mouseClick(panel()->windowHandle(), button, {}, widget->mapTo(panel(), widget->rect().center()));
        EXPECT_TRUE(ran);
    }
    void withTileMenu(const std::function<void()>& whileOpen) { withMenuFrom(tile(), Qt::RightButton, whileOpen); }
    std::vector<std::string> hides() const { return recorder.hides(); }

    platform::ScopedManualClock clock;
    lumbra::test::LaunchRecorder recorder;
    lumbra::test::ScriptedHost host;
    platform::Application app;
    // A folder: its tile draws the folder symbol and asks the thumbnail cache for nothing, which
    // would otherwise write into whichever test's home the process's cache was first made in.
    const URL item = [] {
        const std::string path = platform::test::tempHome() + "/Docs/Project";
        std::filesystem::create_directories(path);
        return URL::fileURLWithPath(path, true);
    }();
    std::unique_ptr<lumbra::AppDelegate> delegate;
};

// The tile menu of a folder: Grouping, Show in File Manager, Properties, Rename, Open With (its
// one application first), then the rest. Before the mend the panel's shortcuts took every key first:
// Return and F2 began the rename behind the menu, which stayed open, and Esc hid the panel.
TEST_F(PanelMenuKeys, AnOpenMenuGetsEveryKeyAndThePanelsShortcutsNone) {
    const std::vector<Qt::Key> toOpenWith = {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right};
    auto then = [&](std::vector<Qt::Key> more) {
        std::vector<Qt::Key> all = toOpenWith;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    struct Case {
        const char* what;
        std::vector<Qt::Key> keys;
        std::size_t menusLeft;  // menus still open after the keys
        std::vector<std::string> hides;
        std::size_t infos;  // Properties shown
    };
    const std::vector<Case> cases = {
        {"Return on the application in Open With launches it", then({Qt::Key_Return}), 0,
         {"hideMainWnd[CtxMenuOpenWith(url:)]"}, 0},
        {"keypad Enter on it does the same", then({Qt::Key_Enter}), 0, {"hideMainWnd[CtxMenuOpenWith(url:)]"}, 0},
        {"Return on Properties chooses it, not Rename, whose key Return is", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 0, {}, 1},
        {"Esc in Open With closes only Open With", then({Qt::Key_Escape}), 1, {}, 0},
        {"a second Esc closes the menu, and the panel stays", then({Qt::Key_Escape, Qt::Key_Escape}), 0, {}, 0},
        {"Esc on the menu closes it, and the panel stays", {Qt::Key_Escape}, 0, {}, 0},
        {"F2, the panel's other rename key, stays in the menu", {Qt::Key_Down, Qt::Key_F2}, 1, {}, 0},
    };
    // The X server gives a key to the window with the focus (the panel: a menu takes none) or, while
    // the menu grabs the keyboard, to the menu's window; Qt hands it to the menu from either.
    enum class To { panel, menu };
    for (To to : {To::panel, To::menu}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (to == To::panel ? ", to the panel's window" : ", to the menu's window"));
            if (!panel()->isVisible()) {
                delegate->mainWnddd().showMainWnd("test");
                QApplication::setActiveWindow(panel());
                platform::test::drainMainQueue();
            }
            recorder.clear();
            host.infos.clear();
            std::size_t left = 99;
            withTileMenu([&] {
                for (Qt::Key key : c.keys) {
                    const auto menus = openMenus();
                    if (menus.empty()) break;
                    QTest::keyClick(to == To::panel ? panel()->windowHandle() : menus.back()->windowHandle(), key,
                                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
                }
                left = openMenus().size();
            });
            platform::test::drainMainQueue();
            EXPECT_EQ(left, c.menusLeft);
            EXPECT_FALSE(selection().renamingURL.get()) << "no rename began";
            EXPECT_EQ(hides(), c.hides);
            EXPECT_EQ(panel()->isVisible(), c.hides.empty());
            EXPECT_EQ(host.infos.size(), c.infos);
            EXPECT_FALSE(recorder.contains("log: didResignActive")) << "a menu opening or closing keeps the application active";
        }
    }
}

// The panel's other menus take the same keys through the same path: Esc on the gear menu or on the
// filter bar's time-scope menu closes the menu, and the panel stays.
TEST_F(PanelMenuKeys, EscOnThePanelsOtherMenusClosesOnlyTheMenu) {
    auto* view = find<lumbra::RecentsWndView>();
    auto* gear = find<lumbra::SettingsBtn>();
    ASSERT_TRUE(view && gear);
    const std::vector<std::pair<const char*, QWidget*>> openers = {
        {"the gear menu", gear->button()},
        {"the time-scope menu", view->filterPanel()->chevron()},
    };
    for (const auto& [what, opener] : openers) {
        SCOPED_TRACE(what);
        std::size_t left = 99;
        withMenuFrom(opener, Qt::LeftButton, [&] {
            QTest::keyClick(panel()->windowHandle(), Qt::Key_Escape);
            left = openMenus().size();
        });
        platform::test::drainMainQueue();
        EXPECT_EQ(left, 0u);
        EXPECT_TRUE(panel()->isVisible());
        EXPECT_TRUE(hides().empty());
    }
}

// With no menu open the same keys are the panel's: Return renames the selection, Esc ends the
// rename, and a second Esc hides the panel.
TEST_F(PanelMenuKeys, WithNoMenuOpenThePanelsShortcutsAct) {
    QTest::keyClick(panel()->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(selection().renamingURL.get(), std::optional<URL>(item));
    QTest::keyClick(panel()->windowHandle(), Qt::Key_Escape);
    platform::test::drainMainQueue();
    EXPECT_FALSE(selection().renamingURL.get());
    EXPECT_TRUE(panel()->isVisible());
    QTest::keyClick(panel()->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(hides(), std::vector<std::string>{"hideMainWnd[hotkeys(_:)]"});
}

// The name field's own menu, opened as the running application gets it: the Menu key (which the X11
// back end hands to the focused widget as a key and then as a keyboard context menu event on its
// window) or a right-click in the field, through the panel's window. The menu shows over the field
// while the edit goes on; Esc closes only the menu; the typed name stays in the field, and Return
// then renames the item to it (Esc, to nothing). Before, the field took the menu's taking of the
// keyboard for the person leaving it and ended the edit as the menu showed.
TEST_F(PanelMenuKeys, TheNameFieldsOwnMenuLeavesTheEditGoingOn) {
    enum class Open { rightClick, menuKey };
    struct Case {
        const char* what;
        Open open;
        Qt::Key end;
    } cases[] = {
        {"a right-click in the field, then Esc in the field", Open::rightClick, Qt::Key_Escape},
        {"the Menu key, then Return in the field", Open::menuKey, Qt::Key_Return},
    };
    const std::string renamed = item.deletingLastPathComponent().path() + "/Project typed";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::keyClick(panel()->windowHandle(), Qt::Key_F2);
        lumbra::RenameTextField* field = nullptr;
        ASSERT_TRUE(platform::test::runMainUntil([&] {
            field = tile() ? tile()->renameField() : nullptr;
            return field && field->didFocus() && field->hasFocus();
        }));
        // A folder's whole name is selected: End, then the words after it.
        QTest::keyClick(panel()->windowHandle(), Qt::Key_End);
        for (const char letter : std::string(" typed")) QTest::keyClick(panel()->windowHandle(), letter);
        ASSERT_EQ(field->toPlainText(), "Project typed");

        // What the person sees while the menu shows, then Esc to the menu as the X server hands it
        // over while the menu grabs the keyboard.
        bool ran = false, editing = false, fieldsMenu = false;
        const auto whileTheMenuShows = [&] {
            platform::DispatchQueue::main()->async([&] {
                ran = true;
                const auto menus = openMenus();
                if (menus.empty()) return;
                for (QAction* action : menus.back()->actions()) fieldsMenu |= action->text().contains("Select All");
                editing = tile() && tile()->renameField() == field && !field->finished() &&
                          selection().renamingURL.get() == std::optional<URL>(item);
                // Under X a menu is an override-redirect window that never takes the window
                // system's focus: the panel keeps it. The offscreen back end makes the menu the
                // focus window and, once the menu is gone, no window at all (the application
                // inactive); the panel gets the focus back here, as X leaves it.
                panel()->windowHandle()->requestActivate();
                QApplication::processEvents();
                QTest::keyClick(menus.back()->windowHandle(), Qt::Key_Escape);
                while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            });
        };
        const QPoint at = field->mapTo(panel(), field->rect().center());
        if (c.open == Open::menuKey) {
            QTest::keyClick(panel()->windowHandle(), Qt::Key_Menu);
            whileTheMenuShows();
            QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, panel()->mapToGlobal(at));
            QApplication::sendEvent(panel()->windowHandle(), &menuKey);
        } else {
            whileTheMenuShows();
            QTest::mouseClick(panel()->windowHandle(), Qt::RightButton, {}, at);
        }
        platform::test::drainMainQueue();
        ASSERT_TRUE(ran);
        EXPECT_TRUE(fieldsMenu) << "the name field's own menu showed";
        EXPECT_TRUE(editing) << "the edit went on while the menu showed";
        EXPECT_TRUE(openMenus().empty());
        ASSERT_TRUE(panel()->isVisible());
        ASSERT_EQ(tile() ? tile()->renameField() : nullptr, field) << "the field is still open";
        EXPECT_EQ(field->toPlainText(), "Project typed");
        EXPECT_TRUE(std::filesystem::exists(item.path())) << "nothing renamed before the key that ends the edit";

        QTest::keyClick(panel()->windowHandle(), c.end);
        if (c.end == Qt::Key_Return) {
            EXPECT_TRUE(platform::test::runMainUntil([&] { return std::filesystem::exists(renamed); }))
                << "Return renamed the folder to the typed name";
        } else {
            platform::test::drainMainQueue();
            EXPECT_FALSE(selection().renamingURL.get());
            EXPECT_TRUE(std::filesystem::exists(item.path()));
            EXPECT_TRUE(panel()->isVisible()) << "Esc in the field ends only the edit";
        }
        EXPECT_TRUE(hides().empty());
    }
}

}  // namespace
