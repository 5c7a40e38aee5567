#pragma once

// The main window's keyboard shortcuts, seen before any view gets the key (the scene's keyboard
// reaction). Command is Ctrl, Control is Meta, Option is Alt; key codes are the stored codes
// (Delete is Backspace). First rule that applies decides:
//
// 1. nothing while the window is not active, a modal window runs or a menu is open;
// 2. Ctrl with A, Z, X, C, V reach a text field that has the focus (or the active search field);
// 3. Esc ends a rename (focus back to the grid), else clears an active search, else closes the
//    sheet, else hides the window;
// 4. every other key reaches a shown sheet;
// 5. in a text field only Ctrl+F (toggle the search) is taken;
// 6. with the grid (or nothing) focused: Ctrl+Return reveals the first selected item in the file
//    manager, Ctrl+Down opens it, Return or F2 renames, Ctrl+C copies, Ctrl+I shows information,
//    Ctrl+Backspace or Delete moves to the bin, Ctrl+F toggles the search, Ctrl+Z undoes and
//    Ctrl+Shift+Z redoes the last drop on the panel's undo stack (each with exactly that modifier);
// 7. keys reach a text field or a rename;
// 8. a printable key moves to the search field with that key (Tab, Space, Return, arrows and
//    function keys do not).
//
//   MainWndHotkeys keys{panel, model};
//   keyboardReaction2(scene, [&](const platform::Event& e) { return keys.hotkeys(e); });
//
// Threads: main thread only.

#include "platform/ui/EventMonitor.h"

#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QWidget;

namespace basalt {
class SignalsService;
}

namespace platform {
class Application;
class UndoManager;
}

namespace lumbra {

class MainViewModel;
class MainWndViewModel;
class RecentsModel;
class SelectionHolder;

class MainWndHotkeys {
public:
    struct Services {
        MainViewModel* main = nullptr;              // none: MainViewModel::shared()
        RecentsModel* recents = nullptr;            // none: RecentsModel::shared()
        basalt::SignalsService* signals = nullptr;  // none: basalt::Basalt::signals()
        // Hides the main window; none: the main-window controller's hideMainWnd.
        std::function<void(const std::string& reason)> hideMainWnd;
        // Whether the window counts as the key window; none: whether it is the active window.
        std::function<bool()> isKeyWindow;
        // The panel's undo stack; none: the file drops' stack (FileUndoManager).
        platform::UndoManager* undo = nullptr;
        SelectionHolder* selection = nullptr;  // none: SelectionHolder::shared()
        // Whether a modal loop runs; none: the process's application.
        platform::Application* app = nullptr;
    };

    MainWndHotkeys(QWidget* window, MainWndViewModel& model);
    MainWndHotkeys(QWidget* window, MainWndViewModel& model, Services services);

    // The event to let through, or none to swallow it.
    std::optional<platform::Event> hotkeys(const platform::Event& event);

    // The first search field and grid in the window, depth first; none when absent.
    QLineEdit* findSearchField() const;
    QWidget* findCollectionView() const;

private:
    bool textViewHasFocus() const;
    bool searchFieldActive() const;
    void clearSearch();
    void toggleSearch(const platform::Event& event);
    void sendTypedKey(const platform::Event& event);

    QWidget* window_;
    MainWndViewModel& model_;
    Services services_;
};

}  // namespace lumbra
