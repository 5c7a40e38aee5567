// The panel's questions and menus as the running application gets them: the desktop host's real
// alert, run in its own event loop and answered from inside it, after what the panel does while it
// is up (the rename field deleted, a new list rebinding the cell or tile that asked); the tile menu
// popped up as a right-click pops it, its entry chosen while it is open; a rename during a search;
// a name typed into the rename field while the list changes.

#include "app/base/Config.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/grid/LBCItemView.h"
#include "app/grid/LBCollectionView.h"
#include "app/mainwindow/RecentsWndView.h"
#include "app/mainwindow/tests/PanelViewFixture.h"
#include "app/model/ItemID.h"
#include "app/model/LBCollectionCache.h"
#include "app/pipeline/LightweightRenamePayload.h"
#include "app/pipeline/RecentsStore.h"
#include "app/sources/GlobalSearchService.h"
#include "app/startup/EngineServices.h"
#include "app/tiles/FilePreviewVM.h"
#include "app/tiles/FileTile.h"
#include "app/tiles/PathStackView.h"
#include "app/tiles/RenameTextField.h"
#include "app/tiles/ThumbnailLoader.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/viewmodelui/QtViewModelHost.h"

#include "Pavane/foundation/Localization.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/files/ThumbnailCache.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

QT_BEGIN_NAMESPACE
// Qt's entry for a mouse event from the window system (what its X11 back end calls for each one).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                                      Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
QT_END_NAMESPACE

namespace {

using lumbra::FileTile;
using lumbra::RecentFile;
using lumbra::SelectionHolder;
using platform::URL;

// The host of the running application. Only what a test cannot have for real is scripted: a folder
// that root may not read (root reads everything), a grant that makes it readable, and the opening
// of a file in another program.
class PanelHost : public lumbra::QtViewModelHost {
public:
    PanelHost() { ViewModelHost::install(this); }
    ~PanelHost() override { ViewModelHost::install(nullptr); }
    bool isReadable(const URL& url) override {
        for (const auto& path : unreadable)
            if (url.path() == path || url.path().starts_with(path + "/")) return false;
        return QtViewModelHost::isReadable(url);
    }
    bool appendBookmark(const URL& url) override {
        std::erase_if(unreadable, [&](const std::string& path) { return path == url.path() || path.starts_with(url.path() + "/"); });
        return true;
    }
    std::vector<URL> allBookmarks() override { return {}; }
    void openWithAssociatedApp(const URL& url) override { opened.push_back(url); }
    std::optional<URL> runFolderPanel(const URL& folder, const std::string& text, const std::string& prompt) override {
        panelFolders.push_back(folder);
        return QtViewModelHost::runFolderPanel(folder, text, prompt);
    }
    std::set<std::string> unreadable;
    std::vector<URL> opened, panelFolders;
};

// Runs `step` on every turn of the event loop (a modal's or a menu's own loop included) until it
// returns false or the watcher goes: what a person does while a question or a menu is up.
class EachTurn {
public:
    explicit EachTurn(std::function<bool()> step) { arm(live_, std::move(step)); }
    ~EachTurn() { *live_ = false; }

private:
    static void arm(std::shared_ptr<bool> live, std::function<bool()> step) {
        QTimer::singleShot(0, qApp, [live, step] {
            if (*live && step()) arm(live, step);
        });
    }
    std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
};

std::vector<std::string> paths(const std::vector<URL>& urls) {
    std::vector<std::string> out;
    for (const auto& url : urls) out.push_back(url.path());
    return out;
}

QMessageBox* openQuestion() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// A key as the keyboard gives it: to the focused widget of the window (or to the widget itself).
void send(QWidget* window, QEvent::Type type, int key, bool autoRepeat = false, quint64 time = 0) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Return ? QStringLiteral("\r") : QString(), autoRepeat);
    event.setTimestamp(time);
    QApplication::sendEvent(target, &event);
}

void press(QWidget* window, int key, bool autoRepeat = false) {
    send(window, QEvent::KeyPress, key, autoRepeat);
    if (!autoRepeat) send(window, QEvent::KeyRelease, key);
}

// The left button's events at `at` in `widget`, as the window system sends them.
void mouse(QWidget* widget, std::initializer_list<QEvent::Type> types, QPointF at) {
    for (const QEvent::Type type : types) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// The left button's events at `at` in `widget`, through the window system as the X server sends
// them: to the widget's window, which Qt hands to the widget under the point (or drops while a
// modal window blocks it), with a second press soon after the first turned into a double-click,
// and the buttons' state kept as the server reports it.
void systemMouse(QWidget* widget, std::initializer_list<QEvent::Type> types, QPoint at) {
    static int timestamp = 5'000'000;
    timestamp += 10'000;  // far from any earlier press: no double-click with it
    QWidget* window = widget->window();
    const QPointF local(widget->mapTo(window, at));
    for (const QEvent::Type type : types) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        qt_handleMouseEvent(window->windowHandle(), local, window->mapToGlobal(local), held, Qt::LeftButton, type,
                            Qt::NoModifier, timestamp += 20);
    }
}

enum class Answer { first, escape, closed, heldReturnThenEscape };

// Answers the question as a person does: the first button with Return, the second with Escape, or
// closing its window; a Return held down repeats into it first, which must choose nothing. X repeats
// a held key as a release and a press with one time stamp, which Qt flags as a repeat only at times.
void answer(QMessageBox* box, Answer how) {
    switch (how) {
    case Answer::first: press(box, Qt::Key_Return); break;
    case Answer::escape: press(box, Qt::Key_Escape); break;
    case Answer::closed: box->close(); break;
    case Answer::heldReturnThenEscape:
        for (const quint64 time : {1660, 1700, 1740}) {
            const bool flagged = time == 1700;
            if (openQuestion() != box) break;
            send(box, QEvent::KeyRelease, Qt::Key_Return, flagged, time);
            send(box, QEvent::KeyPress, Qt::Key_Return, flagged, time);
        }
        QApplication::processEvents();
        if (openQuestion() == box) press(box, Qt::Key_Escape);
        break;
    }
}

// The main window's view over a model of the test's own (as the views' tests build it), shown, with
// the start-up's engine and the desktop host installed.
class PanelQuestions : public lumbra::test::PanelViewFixture {
protected:
    void SetUp() override {
        PanelViewFixture::SetUp();
        make().show();
        platform::test::drainMainQueue();
    }
    // Shows the list as a new one arrives in the running panel.
    void display(std::vector<URL> list) {
        recents.handleRecentsUpdate(std::move(list));
        platform::test::drainMainQueue();
        QApplication::processEvents();
    }
    lumbra::LBCItemView* cellAt(int index) const {
        return qobject_cast<lumbra::LBCItemView*>(view->grid()->collectionView()->cellForIndex(index));
    }
    FileTile* tileAt(int index) const {
        auto* cell = cellAt(index);
        return cell ? dynamic_cast<FileTile*>(cell->content()) : nullptr;
    }
};

}  // namespace

// Return in the tile's rename field asks first (a changed extension, an edit over bytes of a name
// that is not UTF-8); the field is deleted while the question is up, as the ended rename closes it.
// Before, the rename ran inside the field's own callback on references into it, and read them freed
// once the question was answered; now only a confirmed question renames, and Escape, closing the
// question or a Return held down into it leave the name as it was.
TEST_F(PanelQuestions, ARenameAskedAboutRenamesOnlyWhatWasConfirmed) {
    PanelHost host;
    struct Case {
        const char* what;
        std::string name;
        bool wholeName;  // typed over the whole name, else over the selected base name
        QString typed;
        Answer answer;
        std::string after;
    } cases[] = {
        {"a new extension, used", "plain ext.txt", true, "plain ext.md", Answer::first, "plain ext.md"},
        {"a new extension, kept with Escape", "plain ext.txt", true, "plain ext.md", Answer::escape, "plain ext.txt"},
        {"a new extension, question closed", "plain ext.txt", true, "plain ext.md", Answer::closed, "plain ext.txt"},
        {"a new extension, Return held", "plain ext.txt", true, "plain ext.md", Answer::heldReturnThenEscape, "plain ext.txt"},
        {"bytes dropped, renamed", "caf\xE9 L3.txt", false, "Menu", Answer::first, "Menu.txt"},
        {"bytes dropped, cancelled", "caf\xE9 L3.txt", false, "Menu", Answer::escape, "caf\xE9 L3.txt"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = "Documents/rename" + std::to_string(n++);
        const URL item = URL::fileURLWithPath(platform::test::writeFile(folder + "/" + c.name, "text"), false);
        display({item});
        SelectionHolder::shared().setSelection({item});
        model.beginRenameOfSelection();
        ASSERT_TRUE(platform::test::runMainUntil([&] { return tileAt(0) && tileAt(0)->renameField() && tileAt(0)->renameField()->didFocus(); }));
        QPointer<lumbra::RenameTextField> field = tileAt(0)->renameField();
        if (c.wholeName) field->selectAll();
        field->insertPlainText(c.typed);

        int questions = 0;
        bool fieldGoneFirst = false, answered = false;
        EachTurn person([&] {
            QMessageBox* box = openQuestion();
            if (!box) return true;
            // The ended rename closes the field while the question is up; then the person answers.
            if (field && questions < 1000) return ++questions, true;
            fieldGoneFirst = !field;
            answer(box, c.answer);
            answered = true;
            return false;
        });
        press(field, Qt::Key_Return);
        ASSERT_TRUE(platform::test::runMainUntil([&] { return answered && !openQuestion(); }));
        platform::test::drainMainQueue();
        EXPECT_TRUE(fieldGoneFirst) << "the field was deleted while the question was up";
        const std::string dir = item.deletingLastPathComponent().path();
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + c.after));
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++files;
        EXPECT_EQ(files, 1u) << "nothing else renamed";
        EXPECT_FALSE(SelectionHolder::shared().renamingURL.get());
    }
}

// The panel floats above other windows. A question it asks stands over it, transient for it and on
// top itself, so that no window manager leaves it under the panel while it holds the keyboard; once
// answered, the panel has the keyboard again. Asked from the keyboard (Return in the rename field)
// and from a double-click (a file Lumbra may not read).
TEST_F(PanelQuestions, AQuestionStandsOverTheFloatingPanelAndGivesItTheKeyboardBack) {
    PanelHost host;
    platform::Panel panel(QSize(1210, 475));
    panel.setCanBecomeKeyWindow(true);
    panel.setLevel(platform::WindowLevel::floating);
    panel.layout()->addWidget(view.get());
    view->show();
    panel.makeKeyAndOrderFront();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return QApplication::activeWindow() == &panel; }));

    const URL renamed = URL::fileURLWithPath(platform::test::writeFile("Documents/stand/plan.txt", "text"), false);
    const URL locked = URL::fileURLWithPath(platform::test::writeFile("Locked3/locked.txt", "x"), false);
    host.unreadable.insert(locked.deletingLastPathComponent().path());
    for (const bool fromKeyboard : {true, false}) {
        SCOPED_TRACE(fromKeyboard ? "a rename" : "a double-click");
        display({fromKeyboard ? renamed : locked});
        QWindow* transient = nullptr;
        bool onTop = false, answered = false;
        EachTurn person([&] {
            // Answered once it has the keyboard, as a person answers it.
            QMessageBox* box = openQuestion();
            if (!box || !box->isActiveWindow()) return true;
            transient = box->windowHandle()->transientParent();
            onTop = box->windowHandle()->flags() & Qt::WindowStaysOnTopHint;
            answer(box, Answer::escape);
            answered = true;
            return false;
        });
        if (fromKeyboard) {
            SelectionHolder::shared().setSelection({renamed});
            model.beginRenameOfSelection();
            ASSERT_TRUE(platform::test::runMainUntil([&] { return tileAt(0) && tileAt(0)->renameField() && tileAt(0)->renameField()->didFocus(); }));
            lumbra::RenameTextField* field = tileAt(0)->renameField();
            field->selectAll();
            field->insertPlainText("plan.md");
            press(field, Qt::Key_Return);
        } else {
            const QPoint at = tileAt(0)->rect().center();
            mouse(tileAt(0), {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}, at);
        }
        ASSERT_TRUE(platform::test::runMainUntil([&] { return answered && !openQuestion(); }));
        EXPECT_EQ(transient, panel.windowHandle());
        EXPECT_TRUE(onTop);
        EXPECT_TRUE(platform::test::runMainUntil([&] { return QApplication::activeWindow() == &panel; }))
            << "the panel has the keyboard again";
    }
    EXPECT_TRUE(std::filesystem::exists(renamed.path())) << "Escape kept the name";
    view->setParent(nullptr);  // the fixture's own
}

// A double-click on a tile Lumbra may not read asks to grant access to its folder; files arriving
// while the question is up rebind the cell to another item. Granting opens the file that was
// double-clicked: before, the question read the cell's item after it returned, and opened the
// newcomer. The second button grants and opens nothing.
TEST_F(PanelQuestions, TheNoAccessQuestionOpensTheFileThatWasDoubleClicked) {
    for (const Answer how : {Answer::first, Answer::escape}) {
        SCOPED_TRACE(how == Answer::first ? "granted" : "cancelled");
        PanelHost host;
        const std::string folder = how == Answer::first ? "Locked1" : "Locked2";
        const URL locked = URL::fileURLWithPath(platform::test::writeFile(folder + "/locked.txt", "x"), false);
        const URL fresh = URL::fileURLWithPath(platform::test::writeFile("Desktop/fresh4.txt", "x"), false);
        host.unreadable.insert(locked.deletingLastPathComponent().path());
        display({locked});
        ASSERT_TRUE(tileAt(0));
        ASSERT_EQ(tileAt(0)->url(), locked);

        enum { asked, reloaded, granting, done } stage = asked;
        EachTurn person([&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return true;
            if (stage == asked && qobject_cast<QMessageBox*>(modal)) {
                recents.handleRecentsUpdate({fresh, locked});  // new files while the question is up
                stage = reloaded;
                return true;
            }
            if (stage == reloaded) {
                if (!cellAt(0) || cellAt(0)->url != std::optional<URL>(fresh)) return true;
                answer(static_cast<QMessageBox*>(modal), how);
                stage = how == Answer::first ? granting : done;
                return stage != done;
            }
            if (stage == granting) {
                // The panel opens in the folder asked for: Return chooses it.
                if (!qobject_cast<QFileDialog*>(modal)) return true;
                press(modal, Qt::Key_Return);
                stage = done;
            }
            return false;
        });
        const QPoint at = tileAt(0)->rect().center();
        mouse(tileAt(0), {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                          QEvent::MouseButtonRelease}, at);
        ASSERT_TRUE(platform::test::runMainUntil([&] { return stage == done && !QApplication::activeModalWidget(); }));
        if (how == Answer::first) {
            EXPECT_EQ(paths(host.panelFolders), paths({locked.deletingLastPathComponent()}));
            EXPECT_EQ(paths(host.opened), paths({locked}));
        } else {
            EXPECT_TRUE(host.panelFolders.empty());
            EXPECT_TRUE(host.opened.empty());
        }
    }
}

// The double-click's release goes to the question's loop (the X server sends it to the panel's
// window, blocked while the question is up). Before, the grid counted the button as still down
// after the question, held every new list back for the press and showed none until the next click
// in the grid; now the press ends with the loop that took its release.
TEST_F(PanelQuestions, ListsApplyAfterADoubleClicksQuestionTookItsRelease) {
    for (const Answer how : {Answer::first, Answer::escape}) {
        SCOPED_TRACE(how == Answer::first ? "granted" : "cancelled");
        PanelHost host;
        const std::string folder = how == Answer::first ? "Sealed1" : "Sealed2";
        const URL locked = URL::fileURLWithPath(platform::test::writeFile(folder + "/sealed.txt", "x"), false);
        const URL fresh = URL::fileURLWithPath(platform::test::writeFile(folder + "-new/arrived.txt", "x"), false);
        host.unreadable.insert(locked.deletingLastPathComponent().path());
        display({locked});
        ASSERT_TRUE(tileAt(0));
        const QPoint at = tileAt(0)->rect().center();

        enum { asked, released, granting, done } stage = asked;
        EachTurn person([&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return true;
            if (stage == asked && qobject_cast<QMessageBox*>(modal)) {
                systemMouse(tileAt(0), {QEvent::MouseButtonRelease}, at);
                stage = released;
                return true;
            }
            if (stage == released) {
                answer(static_cast<QMessageBox*>(modal), how);
                stage = how == Answer::first ? granting : done;
                return stage != done;
            }
            if (stage == granting) {
                if (!qobject_cast<QFileDialog*>(modal)) return true;
                press(modal, Qt::Key_Escape);
                stage = done;
            }
            return false;
        });
        systemMouse(tileAt(0), {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress}, at);
        ASSERT_TRUE(platform::test::runMainUntil([&] { return stage == done && !QApplication::activeModalWidget(); }));
        auto* grid = view->grid()->collectionView();
        EXPECT_FALSE(grid->isMousePressedInGrid());

        // A file leaves and another arrives: the grid shows it without another click.
        display({fresh});
        clock->advanceSeconds(0.1);
        EXPECT_TRUE(platform::test::runMainUntil([&] { return cellAt(0) && cellAt(0)->url == std::optional<URL>(fresh); }))
            << "the grid still shows " << (cellAt(0) && cellAt(0)->url ? cellAt(0)->url->path() : std::string("nothing"));
        EXPECT_EQ(grid->numberOfItems(), 1);
    }
}

// The access badge of a volume Lumbra may not read asks to grant access to it; a new list while
// the question is up rebinds the tile to another volume. The grant is asked for the volume whose
// badge was clicked: before, the question read the tile's item after it returned.
TEST_F(PanelQuestions, AVolumesBadgeGrantsTheVolumeThatWasClicked) {
    PanelHost host;
    auto volume = [&](const std::string& name) {
        const URL url = URL::fileURLWithPath(platform::test::tempHome() + "/media/" + name, true);
        std::filesystem::create_directories(url.path());
        RecentFile record;
        record.url = url;
        record.name = name;
        record.isDirectory = true;
        record.isExternalVolume = true;
        tiles.setMeta(record, url);
        host.unreadable.insert(url.path());
        return url;
    };
    const URL backup = volume("Backup"), other = volume("Other");
    display({backup});
    FileTile* tile = tileAt(0);
    ASSERT_TRUE(tile);
    ASSERT_TRUE(tile->showsAccessButton());

    enum { asked, reloaded, granting, done } stage = asked;
    EachTurn person([&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return true;
        if (stage == asked && qobject_cast<QMessageBox*>(modal)) {
            recents.handleRecentsUpdate({other});  // the volume went, another came, in the same cell
            stage = reloaded;
            return true;
        }
        if (stage == reloaded) {
            if (tileAt(0) != tile || tile->url() != other) return true;
            answer(static_cast<QMessageBox*>(modal), Answer::first);
            stage = granting;
            return true;
        }
        if (stage == granting) {
            if (!qobject_cast<QFileDialog*>(modal)) return true;
            press(modal, Qt::Key_Escape);
            stage = done;
        }
        return false;
    });
    mouse(tile, {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}, tile->accessButtonRect().center());
    ASSERT_TRUE(platform::test::runMainUntil([&] { return stage == done && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(paths(host.panelFolders), paths({backup}));
}

// "Copy path" and "Copy paths" chosen in the tile menu as a right-click opens it: the menu's
// maker is gone by then, and the pasteboard gets the paths of the item or of the selection.
TEST_F(PanelQuestions, TheTileMenuCopiesPathsAfterItsMakerIsGone) {
    PanelHost host;
    const URL first = URL::fileURLWithPath(platform::test::writeFile("Pictures/one.png", "1"), false);
    const URL second = URL::fileURLWithPath(platform::test::writeFile("Pictures/two.png", "2"), false);
    display({first, second});
    struct Case {
        const char* key;
        SelectionHolder::URLSet selection;
        std::set<std::string> lines;
    } cases[] = {
        {"main_window_context_copy_path", {first}, {first.path()}},
        {"main_window_context_multi_selection_copy_paths", {first, second}, {first.path(), second.path()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        platform::Pasteboard::general().clearContents();
        SelectionHolder::shared().setSelection(c.selection);
        platform::test::drainMainQueue();
        const QString title = pavane::localizedQString(c.key);
        bool chosen = false;
        EachTurn person([&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return true;
            for (QAction* action : menu->actions()) {
                if (action->text() != title) continue;
                mouse(menu, {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}, menu->actionGeometry(action).center());
                chosen = true;
                return false;
            }
            menu->close();
            return false;
        });
        FileTile* tile = tileAt(0);
        ASSERT_TRUE(tile);
        const QPoint at = tile->rect().center();
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, tile->mapToGlobal(at));
        QApplication::sendEvent(tile, &rightClick);
        EXPECT_TRUE(chosen);
        const auto text = platform::Pasteboard::general().string();
        ASSERT_TRUE(text);
        std::set<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1)
            lines.insert(text->substr(start, end - start));
        lines.insert(text->substr(start));
        EXPECT_EQ(lines, c.lines);
    }
}

// The error banner's menu is open when another error arrives: the panel replaces the banner (and
// deletes the old one) while the menu's loop runs. Before, the menu lived on the banner's stack
// frame as the banner's child, and the banner's deletion freed it there.
TEST_F(PanelQuestions, AnErrorArrivingWhileTheBannersMenuIsOpenReplacesTheBanner) {
    model.errorBanner.set(lumbra::LBErrorBanner{"disk full", {}, {}, "NSPOSIXErrorDomain", 28});
    ASSERT_TRUE(platform::test::runMainUntil([&] { return view->errorBanner() != nullptr; }));
    QPointer<lumbra::ErrorBanner> first = view->errorBanner();
    enum { opened, replacing, done } stage = opened;
    EachTurn person([&] {
        if (stage == opened) {
            if (!qobject_cast<QMenu*>(QApplication::activePopupWidget())) return true;
            model.errorBanner.set(lumbra::LBErrorBanner{"no space left", {}, {}, "NSPOSIXErrorDomain", 28});
            stage = replacing;
            return true;
        }
        if (first) return true;  // deleted while the menu is open
        stage = done;
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
        return false;
    });
    const QPoint at = first->rect().center();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, first->mapToGlobal(at));
    QApplication::sendEvent(first, &rightClick);
    EXPECT_EQ(stage, done);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return view->errorBanner() != nullptr; }));
    EXPECT_EQ(view->errorBanner()->banner().message, "no space left");
}

// A rename while a search is shown, made as a person makes it (the tile's name field and Return)
// and reported as the watcher reports the file event that follows: the renamed tile stays selected
// and the path bar names the new name. Before, the search's results kept the old name: the burst's
// flush carried the selection back to it by identity, no tile showed that name any more, and the
// path bar named the old file.
TEST_F(PanelQuestions, ARenameDuringASearchKeepsTheTileSelectedAndThePathBarOnTheNewName) {
    PanelHost host;
    auto& holder = SelectionHolder::shared();
    const URL grocery = URL::fileURLWithPath(platform::test::writeFile("Documents/Grocery list.txt", "x"), false);
    const URL brochure = URL::fileURLWithPath(platform::test::writeFile("Documents/Brochure.pdf", "x"), false);
    const URL renamed = URL::fileURLWithPath(grocery.deletingLastPathComponent().path() + "/Groceries.txt", false);
    store.apply(lumbra::RecentsStore::SetAll{{grocery, brochure}});
    display({grocery, brochure});

    recents.filterStr.set("ro");
    clock->advanceSeconds(0.31);
    ASSERT_TRUE(platform::test::runMainUntil([&] {
        const auto& shown = recents.recentsDisplayed();
        return shown.size() == 2 && std::find(shown.begin(), shown.end(), grocery) != shown.end() &&
               !lumbra::GlobalSearchService::shared().isSearching.get();
    }));
    const auto shownAt = [&](const URL& url) {
        const auto& shown = recents.recentsDisplayed();
        return int(std::find(shown.begin(), shown.end(), url) - shown.begin());
    };
    // The person clicks the tile, then renames it.
    const int at = shownAt(grocery);
    ASSERT_TRUE(tileAt(at));
    mouse(tileAt(at), {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}, tileAt(at)->rect().center());
    platform::test::drainMainQueue();
    ASSERT_EQ(holder.selection.get(), std::set<URL>{grocery});
    model.beginRenameOfSelection();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return tileAt(at) && tileAt(at)->renameField() && tileAt(at)->renameField()->didFocus(); }));
    QPointer<lumbra::RenameTextField> field = tileAt(at)->renameField();
    field->insertPlainText("Groceries");  // over the selected base name
    press(field, Qt::Key_Return);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return std::filesystem::exists(renamed.path()); }));

    // The watcher on the rename's file event, in its order: the list state and the selection
    // follow the new name, the burst bracket opens, and the renames go out.
    store.apply(lumbra::RecentsStore::Rename{{{grocery, renamed}}});
    holder.setSelection({renamed});
    auto& batch = lumbra::BatchUpdateController::shared();
    batch.beginBatch();
    batch.scheduleFlush();
    lumbra::LightweightRenamePayload renames{{}, {{grocery, renamed}}};
    if (auto id = lumbra::ItemID::resourceIdentifier(renamed)) renames.renamedIDs.emplace_back(*id, false);
    lumbra::RecentsModel::lightweightRenames().send(renames);
    // The burst's flush, then the rename's tracking ends.
    for (int step = 0; step < 10; ++step) {
        clock->advanceSeconds(0.5);
        platform::test::drainMainQueue();
        QApplication::processEvents();
    }

    EXPECT_EQ(holder.selection.get(), std::set<URL>{renamed});
    auto* bar = static_cast<lumbra::PathStackView*>(view->pathBarPlace());
    EXPECT_EQ(bar->crumbs().empty() ? std::string() : bar->crumbs().back().path(), renamed.path())
        << "the path bar names the new name";
    const int now = shownAt(renamed);
    ASSERT_LT(now, int(recents.recentsDisplayed().size())) << "the results show the new name";
    ASSERT_TRUE(cellAt(now));
    EXPECT_EQ(cellAt(now)->url, std::optional<URL>(renamed));
    EXPECT_TRUE(cellAt(now)->isSelected) << "the renamed tile stays selected";
}

// A name typed into the rename field while the list changes under it (a file arriving, another item
// deleted or renamed, during a search too) is the name Return gives the item the field was opened
// on: renamed on disk, its tile selected under the new name. Before, a list that moved the item to
// another cell dropped the field with what was typed, and Return in the field opened again there
// kept the old name. The item itself deleted closes the field, renames nothing, and gives the grid
// the keyboard back.
TEST_F(PanelQuestions, ANameTypedWhileTheListChangesRenamesTheItemTheFieldWasOpenedOn) {
    PanelHost host;
    auto& holder = SelectionHolder::shared();
    enum class Change { arrival, otherDeleted, otherRenamed, itselfDeleted, arrivalDuringSearch };
    struct Case {
        const char* what;
        Change change;
    } cases[] = {
        {"a file arriving first", Change::arrival},
        {"another item deleted", Change::otherDeleted},
        {"another item renamed", Change::otherRenamed},
        {"the item itself deleted", Change::itselfDeleted},
        {"a file arriving first during a search", Change::arrivalDuringSearch},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = "Documents/typed" + std::to_string(n++) + "/";
        const auto write = [&](const std::string& name) {
            return URL::fileURLWithPath(platform::test::writeFile(folder + name, "x"), false);
        };
        // The search's word is in no other file of the test's home.
        const bool search = c.change == Change::arrivalDuringSearch;
        const std::string word = search ? "quartz" : "plan";
        const URL other = write("other " + word + ".txt"), item = write(word + ".txt"), third = write("third " + word + ".txt");
        const std::string dir = item.deletingLastPathComponent().path();
        // A new name the search still finds.
        const std::string typed = word + " typed";
        const URL renamed = URL::fileURLWithPath(dir + "/" + typed + ".txt", false);
        std::vector<URL> list{other, item, third};
        // The list state is the store only for a search (whose results follow it); otherwise the
        // lists are shown as they arrive.
        if (search) store.apply(lumbra::RecentsStore::SetAll{list});
        display(list);
        if (search) {
            recents.filterStr.set(word);
            clock->advanceSeconds(0.31);
            ASSERT_TRUE(platform::test::runMainUntil([&] {
                return recents.recentsDisplayed().size() == 3 && !lumbra::GlobalSearchService::shared().isSearching.get();
            }));
        }
        const auto shownAt = [&](const URL& url) {
            const auto& shown = recents.recentsDisplayed();
            return int(std::find(shown.begin(), shown.end(), url) - shown.begin());
        };
        holder.setSelection({item});
        model.beginRenameOfSelection();
        const int at = shownAt(item);
        ASSERT_TRUE(platform::test::runMainUntil([&] { return tileAt(at) && tileAt(at)->renameField() && tileAt(at)->renameField()->didFocus(); }));
        tileAt(at)->renameField()->insertPlainText(QString::fromStdString(typed));  // over the selected base name

        // The list changes as the watcher reports it, then the person presses Return.
        switch (c.change) {
        case Change::arrival:
        case Change::arrivalDuringSearch: {
            const URL arrived = write("new " + word + ".txt");
            list.insert(list.begin(), arrived);
            store.apply(lumbra::RecentsStore::SetAll{list});
            if (search) {
                // The watcher's flip after its change: the search runs again over the new state
                // and its results take the arrived file in.
                listStateChanged.set(!listStateChanged.get());
                ASSERT_TRUE(platform::test::runMainUntil([&] {
                    return recents.recentsDisplayed().size() == 4 && !lumbra::GlobalSearchService::shared().isSearching.get();
                }));
            } else {
                display(list);
            }
            break;
        }
        case Change::otherDeleted:
            std::filesystem::remove(other.path());
            list.erase(list.begin());
            display(list);
            break;
        case Change::otherRenamed: {
            const URL moved = URL::fileURLWithPath(dir + "/renamed other.txt", false);
            std::filesystem::rename(other.path(), moved.path());
            list[0] = moved;
            display(list);
            break;
        }
        case Change::itselfDeleted:
            std::filesystem::remove(item.path());
            list.erase(list.begin() + 1);
            display(list);
            break;
        }
        platform::test::drainMainQueue();
        QApplication::processEvents();

        if (c.change == Change::itselfDeleted) {
            for (int i = 0; i < int(list.size()); ++i) {
                if (tileAt(i)) {
                    EXPECT_FALSE(tileAt(i)->renameField()) << "no field left on " << tileAt(i)->url().path();
                }
            }
            EXPECT_FALSE(holder.renamingURL.get()) << "the rename ended";
            EXPECT_EQ(view->window()->focusWidget(), view->grid()->collectionView()) << "the grid has the keyboard";
            std::set<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
            EXPECT_EQ(names, (std::set<std::string>{"other plan.txt", "third plan.txt"})) << "nothing renamed";
            continue;
        }
        press(view->window(), Qt::Key_Return);
        ASSERT_TRUE(platform::test::runMainUntil([&] { return std::filesystem::exists(renamed.path()); }))
            << "renamed to the typed name";
        EXPECT_FALSE(std::filesystem::exists(item.path()));

        // The watcher on the rename's file event, in its order (as a rename during a search is).
        if (search) store.apply(lumbra::RecentsStore::Rename{{{item, renamed}}});
        holder.setSelection({renamed});
        auto& batch = lumbra::BatchUpdateController::shared();
        batch.beginBatch();
        batch.scheduleFlush();
        lumbra::LightweightRenamePayload renames{{}, {{item, renamed}}};
        if (auto id = lumbra::ItemID::resourceIdentifier(renamed)) renames.renamedIDs.emplace_back(*id, false);
        lumbra::RecentsModel::lightweightRenames().send(renames);
        if (!search) {
            std::replace(list.begin(), list.end(), item, renamed);
            display(list);
        }
        for (int step = 0; step < 10; ++step) {
            clock->advanceSeconds(0.5);
            platform::test::drainMainQueue();
            QApplication::processEvents();
        }
        const int now = shownAt(renamed);
        ASSERT_LT(now, int(recents.recentsDisplayed().size())) << "the list shows the new name";
        ASSERT_TRUE(cellAt(now));
        EXPECT_EQ(cellAt(now)->url, std::optional<URL>(renamed));
        EXPECT_TRUE(cellAt(now)->isSelected) << "the renamed tile is selected";
        if (search) {
            recents.filterStr.set("");
            clock->advanceSeconds(0.31);
            platform::test::drainMainQueue();
        }
    }
}
