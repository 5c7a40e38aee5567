/*
 * Decides for each key event whether it goes on to the views or is consumed, and carries out the
 * shortcut if there is one. hotkeys() is a chain of early returns, so the order of its tests is
 * the order of precedence. Actions go to the models in services_, which the constructor completes
 * with the shared ones, while typed characters leave as a signal. The search field and the grid
 * are looked up in the widget tree at each use, so no pointer to them can go stale when the views
 * are rebuilt.
 */
#include "app/mainwindow/MainWndHotkeys.h"

#include "app/base/LBSignal.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/mainwindow/SearchFieldView.h"
#include "app/tiles/FileUndoManager.h"
#include "app/uicommon/PanelControl.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/MainWndViewModel.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/viewmodel/ViewModelHost.h"

#include "Divodizara/system/KeyCodes.h"
#include "platform/basalt/Basalt.h"
#include "platform/basalt/SignalsService.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/KeyEquivalent.h"
#include "platform/ui/UndoManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <unordered_set>

namespace lumbra {

namespace {

namespace Key {
// These are compared with event.keyCode and not with the typed characters, so a shortcut belongs
// to a key position whatever the layout types there.
constexpr std::uint16_t A = 0, F = 3, Z = 6, X = 7, C = 8, V = 9, I = 34, Return = 36, Tab = 48, Space = 49,
                        Delete = 51, Escape = 53, ForwardDelete = 117, F2 = 120, Down = 125;
}

using Flags = divodizara::ModifierFlags;

// Converts to the flag type whose check() and contains() the rules use. Only these four modifiers
// are carried over, so no other modifier bit can spoil an exact match.
Flags flagsOf(const platform::Event& event) {
    Flags flags;
    const auto m = event.modifierFlags;
    if (m.testFlag(platform::KeyModifier::command)) flags = flags | Flags::command();
    if (m.testFlag(platform::KeyModifier::shift)) flags = flags | Flags::shift();
    if (m.testFlag(platform::KeyModifier::option)) flags = flags | Flags::option();
    if (m.testFlag(platform::KeyModifier::control)) flags = flags | Flags::control();
    return flags;
}

// Tests the root itself, then each child's whole subtree in child order, so a match deep inside
// the first child wins over the second child. Children that are not widgets, such as layouts, are
// skipped, and a null root gives null.
template <class T>
T* firstDepthFirst(QWidget* root) {
    if (!root) return nullptr;
    if (auto* hit = qobject_cast<T*>(root)) return hit;
    for (QObject* child : root->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            if (T* found = firstDepthFirst<T>(widget)) return found;
    return nullptr;
}

}  // namespace

MainWndHotkeys::MainWndHotkeys(QWidget* window, MainWndViewModel& model) : MainWndHotkeys(window, model, Services{}) {}

// Fills each service left empty, so the methods below use the pointers without testing them. The
// default hide function asks for the current panel when it is called, not here, and does nothing
// if there is none.
MainWndHotkeys::MainWndHotkeys(QWidget* window, MainWndViewModel& model, Services services)
    : window_(window), model_(model), services_(std::move(services)) {
    services_.main = services_.main ? services_.main : &MainViewModel::shared();
    services_.recents = services_.recents ? services_.recents : &RecentsModel::shared();
    services_.selection = services_.selection ? services_.selection : &SelectionHolder::shared();
    services_.signals = services_.signals ? services_.signals : &basalt::Basalt::signals();
    if (!services_.hideMainWnd)
        services_.hideMainWnd = [](const std::string& reason) {
            if (PanelControl* panel = PanelControl::current()) panel->hidePanel(reason);
        };
    // The default captures this, so the object has to stay at the address where it was built.
    if (!services_.isKeyWindow) services_.isKeyWindow = [this] { return window_ && window_->isActiveWindow(); };
    services_.undo = services_.undo ? services_.undo : &FileUndoManager::shared().undoManager();
    services_.app = services_.app ? services_.app : &platform::Application::shared();
}

QLineEdit* MainWndHotkeys::findSearchField() const { return firstDepthFirst<CustomSearchField>(window_); }

QWidget* MainWndHotkeys::findCollectionView() const { return firstDepthFirst<platform::CollectionView>(window_); }

// With no focused widget the casts get null and return null, so the answer is false.
bool MainWndHotkeys::textViewHasFocus() const {
    QWidget* focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
}

bool MainWndHotkeys::searchFieldActive() const {
    QLineEdit* field = findSearchField();
    return field && field->hasFocus();
}

// Empties the field and the model's filter, then hands the focus to the grid so that its shortcuts
// work at once. The first displayed item is selected only when nothing is, which keeps an existing
// selection and gives the keyboard a starting point otherwise.
void MainWndHotkeys::clearSearch() {
    if (QLineEdit* field = findSearchField()) field->setText(QString());
    services_.recents->filterStr.set("");
    auto& holder = *services_.selection;
    const auto& displayed = services_.recents->recentsDisplayed();
    if (holder.selection.get().empty() && !displayed.empty()) holder.setSelection({displayed.front()});
    if (QWidget* grid = findCollectionView()) grid->setFocus(Qt::ShortcutFocusReason);
}

// Rebuilds a Qt key press from the platform event so the character that starts a search isn't
// lost. The shared pointer keeps that key event alive for as long as a copy of the signal is held.
void MainWndHotkeys::sendTypedKey(const platform::Event& event) {
    LBSignal::Focus::SearchField signal;
    signal.event = std::make_shared<QKeyEvent>(QEvent::KeyPress, event.qtKey, platform::qtModifiers(event.modifierFlags),
                                               event.characters);
    signal.charactersIgnoringModifiers = event.characters.toStdString();
    services_.signals->send(signal);
}

// Without a search field nothing happens, though the callers still swallow the key. An inactive
// field is reached through the same signal as typed text, with the shortcut's own event as the
// payload.
void MainWndHotkeys::toggleSearch(const platform::Event& event) {
    if (!findSearchField()) return;
    if (searchFieldActive())
        clearSearch();
    else
        sendTypedKey(event);
}

// The same key can end at different steps. Ctrl+Z in a focused text field returns at step 2 and
// edits the text; with a sheet open and no text focused it passes at step 4; with the grid focused
// it reaches the undo stack in step 6.
std::optional<platform::Event> MainWndHotkeys::hotkeys(const platform::Event& event) {
    const std::optional<platform::Event> pass = event;
    const std::optional<platform::Event> swallow;
    // An open menu owns the keyboard as a modal window does.
    if (!services_.isKeyWindow() || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
        services_.app->isRunningModal())
        return pass;
    if (!event.keyCode) return pass;
    const std::uint16_t key = *event.keyCode;
    const Flags flags = flagsOf(event);
    // Exact match: Ctrl+Shift+F is not commandOnly, so it doesn't toggle the search. The empty
    // list in the next line likewise matches just a key without modifiers.
    const bool commandOnly = flags.check(Flags::command());
    const bool noModifier = flags.check(std::vector<Flags>{});
    auto& holder = *services_.selection;

    // 2. Editing commands reach the text.
    if (flags.contains(Flags::command()) && (key == Key::A || key == Key::Z || key == Key::X || key == Key::C || key == Key::V) &&
        (textViewHasFocus() || searchFieldActive()))
        return pass;

    // 3. Esc.
    if (key == Key::Escape) {
        // One Esc ends one thing. With an active search over an open sheet, the first press clears
        // the search and moves the focus to the grid, the second closes the sheet and the third
        // hides the window.
        if (holder.renamingURL.get()) {
            holder.renamingURL.set(std::nullopt);
            MainViewModel::focusCollectionView();
        } else if (searchFieldActive()) {
            clearSearch();
        } else if (model_.dialog.get()) {
            model_.dialog.set(nullptr);
        } else {
            services_.hideMainWnd("hotkeys(_:)");
        }
        return swallow;
    }
    // 4. A sheet takes every other key.
    if (model_.dialog.get()) return pass;
    // 5. In a text field only the search toggle is taken.
    if (textViewHasFocus()) {
        if (commandOnly && key == Key::F) {
            toggleSearch(event);
            return swallow;
        }
        return pass;
    }
    // 6. The grid's shortcuts.
    MainViewModel& main = *services_.main;
    if (commandOnly && key == Key::Return) {
        const auto& displayed = services_.recents->recentsDisplayed();
        if (!displayed.empty()) {
            // A selected item may be filtered out of the list, so the loop takes the first one
            // still displayed. With A and B selected in that order and B and C displayed, A is
            // skipped, B is revealed and the loop stops.
            const std::unordered_set<platform::URL> shown(displayed.begin(), displayed.end());
            for (const auto& url : holder.selection.get())
                if (shown.contains(url)) {
                    ViewModelHost::current().revealInFileManager(url);
                    break;
                }
        }
        return swallow;
    }
    // The comma runs the action and then yields swallow, so the key is consumed even if the action
    // found nothing to do.
    if (commandOnly && key == Key::Down) return main.openSelected(), swallow;
    if (noModifier && (key == Key::Return || key == Key::F2)) return main.beginRenameOfSelection(), swallow;
    if (commandOnly && key == Key::C) return main.copySelectedFiles(), swallow;
    if (commandOnly && key == Key::I) return main.showInfoForSelection(), swallow;
    if (commandOnly && key == Key::Delete) return main.deleteSelectedFiles(), swallow;
    // The Delete key of a Linux file manager moves to the bin too (Backspace alone never does).
    if (noModifier && key == Key::ForwardDelete && !holder.renamingURL.get()) return main.deleteSelectedFiles(), swallow;
    if (commandOnly && key == Key::Z) return services_.undo->undo(), swallow;
    if (flags.check(std::vector<Flags>{Flags::command(), Flags::shift()}) && key == Key::Z) return services_.undo->redo(), swallow;
    if (commandOnly && key == Key::F) return toggleSearch(event), swallow;
    // 7.
    if (textViewHasFocus() || holder.renamingURL.get()) return pass;
    // 8. Type to search.
    if (flags.contains(Flags::command()) || flags.contains(Flags::control())) return pass;
    // Space matters most here: its character is 0x20, which the control-character test below lets
    // through, so without this line it would start a search.
    if (key == Key::Return || key == Key::Tab || key == Key::Space || key == Key::Delete || key == Key::Escape) return pass;
    if (event.characters.isEmpty()) return pass;
    // Decoding to UTF-32 makes a character stored as a surrogate pair count as one value instead
    // of two halves.
    const char32_t first = event.characters.toUcs4().value(0);
    // Drops control characters and a private-use range that holds no printable text. The letter a
    // is 0x61, passes each test and is sent to the search field.
    if (first < 0x20 || first == 0x7F || (first >= 0xF700 && first <= 0xF8FF)) return pass;
    sendTypedKey(event);
    return swallow;
}

}  // namespace lumbra
