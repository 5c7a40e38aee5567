// The main window's shortcuts as one table: the key, where the focus is, what is going on, and
// whether the key is swallowed with what it did.

#include "app/base/Config.h"
#include "app/base/LBSignal.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/mainwindow/SearchFieldView.h"
#include "app/pipeline/RecentsStore.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/MainWndViewModel.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/viewmodel/tests/ScriptedHost.h"
#include "app/mainwindow/MainWndHotkeys.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/basalt/SignalsService.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/KeyEquivalent.h"
#include "platform/ui/UndoManager.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::KeyModifier;
using platform::URL;

// Builds a key-down event without a real key press. The table uses code 0 for both "a" and "é", so
// there only the text tells them apart, and each row leaves qtKey at 0.
platform::Event keyEvent(std::uint16_t code, platform::KeyModifiers mods, const QString& text = {}, int qtKey = 0) {
    platform::Event e;
    e.type = platform::EventType::keyDown;
    e.keyCode = code;
    e.modifierFlags = mods;
    e.characters = text;
    e.qtKey = qtKey;
    return e;
}

// Wires the real models and the real hotkeys to a scripted host and a small window with a search
// field and a button standing for the grid. Member order matters: what the models point to (host,
// store, signals, settings) is declared before them, so it is built earlier and destroyed later.
class MainWndHotkeysTest : public ::testing::Test {
public:
    MainWndHotkeysTest() {
        // The layout, the field and the button are children of the window, which deletes them; the
        // raw pointers only look at them.
        auto* layout = new QVBoxLayout(&window);
        field = new lumbra::CustomSearchField(&window);
        grid = new QPushButton("grid", &window);
        layout->addWidget(field);
        layout->addWidget(grid);
        // A widget can take the keyboard focus only in a shown window, and the table moves the
        // focus for every row.
        window.show();
        // The search callbacks do nothing, so setting a filter text starts no real search;
        // `results` and `searching` stay under the test's control.
        recents = std::make_unique<lumbra::RecentsModel>(lumbra::RecentsModel::Services{
            &store, std::nullopt, lumbra::RecentsModel::Search{[](const std::string&) {}, [] {}, &results, &searching},
            [] { return std::vector<std::string>(); }, [](const URL&) { return std::optional<platform::Date>(); },
            &signals, nullptr});
        main = std::make_unique<lumbra::MainViewModel>(lumbra::MainViewModel::Services{config.get(), recents.get(), &signals});
        access = std::make_unique<lumbra::AccessViewModel>(lumbra::AccessViewModel::GrantActions{},
                                                           lumbra::AccessViewModel::Services{config.get(), &signals, false});
        windowModel = std::make_unique<lumbra::MainWndViewModel>(nullptr, *access, *config);
        // The window is never really hidden: the callback only records the reason. `keyWindow` is
        // read through a callback on each call, so the test can flip it after the hotkeys are
        // built.
        keys = std::make_unique<lumbra::MainWndHotkeys>(
            &window, *windowModel,
            lumbra::MainWndHotkeys::Services{main.get(), recents.get(), &signals,
                                             [this](const std::string& reason) { hidden.push_back(reason); },
                                             [this] { return keyWindow; }, &undo});
        // The immediate executor delivers the signal while it is being sent, so `typed` is filled
        // before hotkeys() returns and a row can check it without draining the queue.
        typedChannel.onUpdate(platform::Executor::immediate(), [this](const lumbra::LBSignal::Focus::SearchField& s) {
            typed.push_back(s.charactersIgnoringModifiers);
        });
        // The list state holds the item, so every list the model computes shows it.
        store.apply(lumbra::RecentsStore::SetAll{{item}});
        // Lets the work queued by the store finish before the model is told of the same item
        // directly.
        platform::test::drainMainQueue();
        recents->handleRecentsUpdate({item});
        // Copying, deleting and renaming need a selected item. The holder is shared by the whole
        // process, so the rename is cleared too, in case an earlier test left one open.
        lumbra::SelectionHolder::shared().setSelection({item});
        lumbra::SelectionHolder::shared().renamingURL.set(std::nullopt);
    }
    ~MainWndHotkeysTest() override {
        // Taken down in the reverse order of construction, because the hotkeys refer to the models
        // and the later models to the settings or the earlier ones.
        keys.reset();
        windowModel.reset();
        access.reset();
        main.reset();
        recents.reset();
        // Work the models had queued runs here, while the host, the store and the signals still
        // exist.
        platform::test::drainMainQueue();
    }

    platform::ScopedManualClock clock;
    // Installs itself as the view models' host when constructed and uninstalls itself when
    // destroyed, so it has to stand before the models.
    lumbra::test::ScriptedHost host;
    // Initialised before `item` and `config`, which put their files into this home.
    std::string home = platform::test::tempHome();
public:
    URL item = URL::fileURLWithPath(platform::test::writeFile("a.txt", "x"), false);
    std::unique_ptr<lumbra::Config> config = std::make_unique<lumbra::Config>(std::make_shared<basalt::ConfigUserDefaults>(
        std::make_shared<platform::UserDefaults>(home + "/.config/test/defaults.json")));
    lumbra::RecentsStore store{[] { return false; }};
    platform::Published<lumbra::SharedList<URL>> results;
    platform::Published<bool> searching{false};
    basalt::SignalsService signals;
    // Kept as a member so that the subscription lasts as long as the fixture; its initialiser uses
    // `signals`, which must come first.
    platform::Channel<lumbra::LBSignal::Focus::SearchField> typedChannel =
        signals.subscribeFor<lumbra::LBSignal::Focus::SearchField>();
    QWidget window;
    lumbra::CustomSearchField* field = nullptr;
    QPushButton* grid = nullptr;
    std::unique_ptr<lumbra::RecentsModel> recents;
    std::unique_ptr<lumbra::MainViewModel> main;
    std::unique_ptr<lumbra::AccessViewModel> access;
    std::unique_ptr<lumbra::MainWndViewModel> windowModel;
    std::unique_ptr<lumbra::MainWndHotkeys> keys;
    bool keyWindow = true;
    std::vector<std::string> hidden, typed;
    // An undo stack with one entry each way; every run counts itself and registers its opposite.
    platform::UndoManager undo;
    int undoRuns = 0, redoRuns = 0;
    // Two entries are registered and one is undone, which leaves one to undo and one to redo. That
    // undo already counts as a run, hence the reset of the counters at the end. Clearing first
    // matters because a row that undid would otherwise leave nothing to undo for the next.
    void primeUndo() {
        undo.removeAllActions();
        undo.registerUndo([this] { step(); });
        undo.registerUndo([this] { step(); });
        undo.undo();
        undoRuns = redoRuns = 0;
    }
    // Registering during an undo fills the redo stack, and during a redo the undo stack, so a
    // single function serves both directions. isUndoing() tells which counter the run belongs to.
    void step() {
        ++(undo.isUndoing() ? undoRuns : redoRuns);
        undo.registerUndo([this] { step(); });
    }
};

// Each row sets up one situation, sends one key and checks two things: whether the key was
// swallowed and what it did. The same key appears in several rows with a different focus, rename
// or sheet, so a change in the precedence of the hotkeys shows up here.
TEST_F(MainWndHotkeysTest, ShortcutTable) {
    const platform::KeyModifiers none, ctrl(KeyModifier::command);
    enum class Focus { grid, search };
    struct Case {
        const char* what;
        platform::Event event;
        Focus focus;
        // `renaming` and `dialog` are set up before the key; `swallowed` is the expected outcome.
        bool renaming, dialog, swallowed;
        // What happened, read after the key.
        std::function<bool(MainWndHotkeysTest&)> effect;
    } cases[] = {
        {"Ctrl+C in the search field", keyEvent(8, ctrl, "c"), Focus::search, false, false, false,
         [](auto& t) { return t.host.copied.empty(); }},
        {"Ctrl+C on the grid copies", keyEvent(8, ctrl, "c"), Focus::grid, false, false, true,
         [](auto& t) { return t.host.copied.size() == 1; }},
        {"Esc in a rename ends it only", keyEvent(53, none, "\x1b"), Focus::grid, true, false, true,
         [](auto& t) { return !lumbra::SelectionHolder::shared().renamingURL.get() && t.hidden.empty(); }},
        {"Esc in the search clears it", keyEvent(53, none, "\x1b"), Focus::search, false, false, true,
         [](auto& t) { return t.recents->filterStr.get().empty() && t.field->text().isEmpty() && t.hidden.empty(); }},
        {"Esc closes a sheet", keyEvent(53, none, "\x1b"), Focus::grid, false, true, true,
         [](auto& t) { return !t.windowModel->dialog.get() && t.hidden.empty(); }},
        {"Esc hides the window", keyEvent(53, none, "\x1b"), Focus::grid, false, false, true,
         [](auto& t) { return t.hidden == std::vector<std::string>{"hotkeys(_:)"}; }},
        {"a key reaches a sheet", keyEvent(0, none, "a"), Focus::grid, false, true, false,
         [](auto& t) { return t.typed.empty(); }},
        {"Shift+Ctrl+Backspace is no delete", keyEvent(51, ctrl | KeyModifier::shift), Focus::grid, false, false, false,
         [](auto& t) { return t.host.binned.empty(); }},
        {"Ctrl+Backspace moves to the bin", keyEvent(51, ctrl), Focus::grid, false, false, true,
         [](auto& t) { return t.host.binned.size() == 1; }},
        {"Delete moves to the bin", keyEvent(117, none), Focus::grid, false, false, true,
         [](auto& t) { return t.host.binned.size() == 1; }},
        {"Delete in a rename does not", keyEvent(117, none), Focus::grid, true, false, false,
         [](auto& t) { return t.host.binned.empty(); }},
        {"Ctrl+Z undoes the last drop", keyEvent(6, ctrl, "z"), Focus::grid, false, false, true,
         [](auto& t) { return t.undoRuns == 1 && t.redoRuns == 0; }},
        {"Ctrl+Shift+Z redoes it", keyEvent(6, ctrl | KeyModifier::shift, "Z"), Focus::grid, false, false, true,
         [](auto& t) { return t.undoRuns == 0 && t.redoRuns == 1; }},
        {"Ctrl+Z in the search field undoes its text", keyEvent(6, ctrl, "z"), Focus::search, false, false, false,
         [](auto& t) { return t.undoRuns == 0 && t.redoRuns == 0; }},
        {"Alt+Z is no undo", keyEvent(6, KeyModifier::option, "z"), Focus::grid, false, false, true,
         [](auto& t) { return t.undoRuns == 0 && t.redoRuns == 0; }},
        {"Alt+F2 is no rename", keyEvent(120, KeyModifier::option), Focus::grid, false, false, false,
         [](auto&) { return !lumbra::SelectionHolder::shared().renamingURL.get(); }},
        {"F2 renames", keyEvent(120, none), Focus::grid, false, false, true,
         [](auto& t) { return lumbra::SelectionHolder::shared().renamingURL.get() == t.item; }},
        {"é goes to the search", keyEvent(0, none, QString::fromUtf8("é")), Focus::grid, false, false, true,
         [](auto& t) { return t.typed == std::vector<std::string>{"é"}; }},
        {"Tab does not", keyEvent(48, none, "\t"), Focus::grid, false, false, false, [](auto& t) { return t.typed.empty(); }},
        {"an arrow does not", keyEvent(125, none), Focus::grid, false, false, false, [](auto& t) { return t.typed.empty(); }},
        {"Ctrl+F in the grid opens the search", keyEvent(3, ctrl, "f"), Focus::grid, false, false, true,
         [](auto& t) { return t.typed.size() == 1; }},
    };
    // All rows share one fixture, so everything a previous row may have changed is put back before
    // the next key.
    for (const auto& c : cases) {
        host.copied.clear();
        host.binned.clear();
        primeUndo();
        hidden.clear();
        typed.clear();
        // The model's filter and the field's text are set separately, so the row for Esc in the
        // search can see that both were cleared.
        recents->filterStr.set(c.focus == Focus::search ? "abc" : "");
        field->setText(c.focus == Focus::search ? "abc" : "");
        (c.focus == Focus::search ? static_cast<QWidget*>(field) : grid)->setFocus();
        // Delivers the events of the focus change before the key is sent.
        QApplication::processEvents();
        // Set on every row, to empty as well, so a rename left open by the F2 row does not reach
        // the next one.
        lumbra::SelectionHolder::shared().renamingURL.set(c.renaming ? std::optional<URL>(item) : std::nullopt);
        // Any non-null pointer counts as an open sheet; the number in it has no meaning.
        windowModel->dialog.set(c.dialog ? std::make_shared<int>(1) : nullptr);
        // hotkeys() returns the event when it should travel on and nothing when it was swallowed.
        const bool swallowed = !keys->hotkeys(c.event).has_value();
        // An expectation and not an assertion, so one failing row does not stop the others; the
        // row's name is printed with it.
        EXPECT_EQ(swallowed, c.swallowed) << c.what;
        EXPECT_TRUE(c.effect(*this)) << c.what;
    }

    // Nothing acts while the window is not the key window.
    keyWindow = false;
    // The last row left no rename and no sheet, the situation in which Esc hid the window above.
    // Now the event comes back and nothing is hidden.
    EXPECT_TRUE(keys->hotkeys(keyEvent(53, none, "\x1b")).has_value());
    EXPECT_TRUE(hidden.empty());
}

}  // namespace
