/*
 * Undo and redo entries sit on two stacks, and run moves between them. It pops the newest entry,
 * sets the mode and calls the action; that mode decides which stack a registration lands on.
 * lastTarget_ follows the latest push, so setActionName has to come after registering.
 */
#include "platform/ui/UndoManager.h"

namespace platform {

void UndoManager::registerUndo(std::function<void()> action) {
    switch (mode_) {
    case Mode::undoing:
        redoStack_.push_back({std::move(action), runningName_});
        lastTarget_ = &redoStack_;
        break;
    case Mode::redoing:
        undoStack_.push_back({std::move(action), runningName_});
        lastTarget_ = &undoStack_;
        break;
    case Mode::idle:
        undoStack_.push_back({std::move(action), {}});
        redoStack_.clear();
        lastTarget_ = &undoStack_;
        break;
    }
}

void UndoManager::registerAgain(std::function<void()> action) {
    if (mode_ == Mode::idle) {
        registerUndo(std::move(action));
        return;
    }
    auto& stack = mode_ == Mode::undoing ? undoStack_ : redoStack_;
    stack.push_back({std::move(action), runningName_});
    lastTarget_ = &stack;
}

void UndoManager::setActionName(std::string name) {
    if (lastTarget_ && !lastTarget_->empty()) lastTarget_->back().name = std::move(name);
}

void UndoManager::run(std::vector<Entry>& from, Mode mode) {
    // An undo() or redo() called from inside a running action does nothing.
    if (from.empty() || mode_ != Mode::idle) return;
    // Taken off before it runs, since registerAgain may push onto this same vector.
    Entry entry = std::move(from.back());
    from.pop_back();
    mode_ = mode;
    runningName_ = entry.name;
    // Until the action registers something, setActionName must not rename an older entry.
    lastTarget_ = nullptr;
    if (entry.action) entry.action();
    mode_ = Mode::idle;
    lastTarget_ = nullptr;
}

void UndoManager::undo() { run(undoStack_, Mode::undoing); }
void UndoManager::redo() { run(redoStack_, Mode::redoing); }

void UndoManager::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
    lastTarget_ = nullptr;
}

}  // namespace platform
