#pragma once

// An undo stack with the rules of the desktop's undo managers: an action registered during
// undo() becomes the redo entry, one registered during redo() becomes the undo entry again, and one
// registered at any other time is a new user action, which clears the redo entries. Each entry
// carries the action name shown in "Undo <name>"; setActionName names the entry just registered.
//
//   undo.registerUndo([files] { putBack(files); });
//   undo.setActionName("Move \"report.pdf\"");
//   if (undo.canUndo()) undo.undo();
//
// Threads: main thread only. Lifetime: owned by its window (or controller); entries hold what their
// closures capture until they run or are cleared.

#include "platform_ui_export.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

class PLATFORM_UI_EXPORT UndoManager {
public:
    void registerUndo(std::function<void()> action);
    // Called by the action undo() (or redo()) runs: puts an entry back on the stack that action
    // came from, so what could not be done now can be asked for again (with the running name
    // until setActionName); what the action registers with registerUndo still goes to the other
    // stack. At any other time the same as registerUndo.
    void registerAgain(std::function<void()> action);
    void setActionName(std::string name);

    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    std::string undoActionName() const { return canUndo() ? undoStack_.back().name : std::string(); }
    std::string redoActionName() const { return canRedo() ? redoStack_.back().name : std::string(); }
    bool isUndoing() const { return mode_ == Mode::undoing; }
    bool isRedoing() const { return mode_ == Mode::redoing; }

    // Runs the newest undo (or redo) entry; nothing when there is none.
    void undo();
    void redo();
    void removeAllActions();

private:
    struct Entry {
        std::function<void()> action;
        std::string name;
    };
    enum class Mode { idle, undoing, redoing };
    void run(std::vector<Entry>& from, Mode mode);

    std::vector<Entry> undoStack_;
    std::vector<Entry> redoStack_;
    Mode mode_ = Mode::idle;
    // The name of the entry being undone or redone, inherited by what it registers.
    std::string runningName_;
    std::vector<Entry>* lastTarget_ = nullptr;
};

}  // namespace platform
