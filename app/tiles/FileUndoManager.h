#pragma once

// Undo and redo of drops onto folder tiles, on the panel's own undo stack. Undoing a move puts
// each item back; undoing a copy moves the copies to the trash (never deletes them); redo does the
// drop again. A copy in a move's list (a run that stopped, an original that could not be removed)
// goes to the trash on undo while its original is still in place and holds everything the copy
// does; an original that lost part of it gets the copy back beside it under a free name. Nothing is overwritten: an item that is gone, or was replaced by another file (its
// identity changed), or whose old name is taken now, is skipped with an alert for that item, and
// the rest goes on. Across file systems an item is copied beside its old place under a temporary
// name, renamed into place without replacing, and only then its other copy removed; a failure
// names where the item is. An item that another program removes or moves away while it is copied
// back leaves that copy as all that is left of it: it is put in place and the alert says so, as a
// drop's banner does, naming where it now is (one written to meanwhile stays, and its copy goes).
// When that copy went back but the other could not be removed (or only
// in part), the alert says it is at both places, and redo puts what the undo made in the trash
// while the drop's place still holds all of it. An item that is there but cannot be looked at (its
// folder's search permission taken, an I/O error of a network drive) is never told as gone: the
// alert says it cannot be read and why, nothing is done to it, and its step stays on the undo
// stack (named for what is left of it), to be tried again once it can be read; a redo keeps its
// step on the redo stack alike. Each way offers the other only what it did: the redo holds what
// the undo took back, the new undo step what the redo moved again.
// After each undo or redo the recents list is asked to rebuild, and the folders the items left and
// entered are counted again (a folder tile's item count would otherwise show the drop still there).
//
//   FileUndoManager::shared().registerMove(result.operations);   // the drop's completion
//   undoManager.undo();                                          // Ctrl+Z on the panel
//
// Threads: main thread only (the file work runs there, as the undo commands expect). Lifetime:
// shared() is made on first use and never freed; its undo stack lives as long.

#include "app/fileops/FileChunkedCopier.h"
#include "app/fileops/FileOperation.h"
#include "platform/ui/UndoManager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace basalt {
class SignalsService;
}

namespace lumbra {

struct FileUndoServices {
    // Shows one failure ("Failed to undo move: ..."). Default: a warning alert, queued.
    std::function<void(const std::string& message)> showError;
    // Asks the recents list to rebuild. Default: the rebuild signal on `signals`, queued.
    std::function<void()> refresh;
    // The signals service; none: the process's own. It must outlive the manager's work.
    basalt::SignalsService* signals = nullptr;
    // The seams of the copy engine that moves items across file systems (tests).
    FileChunkedCopier::Hooks engineHooks;
    // Counts a folder's items again. Default: the folder count cache's request.
    std::function<void(const platform::URL& folder)> recount;
};

class FileUndoManager {
public:
    using Services = FileUndoServices;

    static FileUndoManager& shared();
    explicit FileUndoManager(platform::UndoManager* undo = nullptr, Services services = {});

    // The panel's undo stack (Ctrl+Z, Ctrl+Shift+Z).
    platform::UndoManager& undoManager() { return *undo_; }

    void registerMove(const std::vector<FileOperation>& operations);
    void registerCopy(const std::vector<FileOperation>& operations);

    void undoMove(const std::vector<FileOperation>& operations);
    void redoMove(const std::vector<FileOperation>& redo, const std::vector<FileOperation>& registered);
    void undoCopy(const std::vector<FileOperation>& operations);
    void redoCopy(const std::vector<FileOperation>& operations);

    // "Move \"report.pdf\"" for one item, "Move 3 Items" for more.
    static std::string actionName(const std::string& word, const std::vector<FileOperation>& operations);

private:
    void registerOperations(const std::vector<FileOperation>& operations, bool move);
    void fail(const std::string& prefix, const std::string& message);
    void refresh();
    void recountFolders(const std::vector<FileOperation>& operations);

    std::unique_ptr<platform::UndoManager> ownUndo_;
    platform::UndoManager* undo_;
    Services services_;
    basalt::SignalsService& signals_;
};

}  // namespace lumbra
