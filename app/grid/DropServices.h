#pragma once

// What a drop onto a folder tile needs beyond the grid: the copy engine, the progress pill's
// cancel hook, and the steps after a run (recording, undo, folder count, alerts). The grid's
// creator installs them; a test gives its own. Without an engine (`perform` empty) drops are
// refused.

#include "app/fileops/FileOperation.h"

#include "platform/core/URL.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace basalt {
class SignalsService;
}

namespace lumbra {

class AccessViewModel;
class DropProgressTracker;
class FileChunkedCopier;
class FileUndoManager;
class FolderCountCache;

struct DropRunResult {
    // Every item the run placed, in order (what its undo reverses).
    std::vector<FileOperation> operations;
    bool cancelled = false;
    // The failure, when the run failed; permission failures (EACCES, EPERM) get the access alert
    // instead of the error alert, which no grant could help on a read-only drive (EROFS): that
    // alert says the drive is read-only.
    std::optional<std::string> error;
    bool permissionError = false;
    bool readOnly = false;
    // What did not go as asked, by name: moved items whose original stayed (beside its copy),
    // items left out, moved items whose original another program took away meanwhile (the copy is
    // all that is left), moved items that changed while copied (left in place, no copy), copies
    // that may be incomplete, items another program took away before they were copied (nowhere
    // here or there), and items whose copy lacks attributes the target refused.
    std::vector<std::string> kept;
    std::vector<std::string> skipped;
    std::vector<std::string> gone;
    std::vector<std::string> changed;
    std::vector<std::string> incomplete;
    std::vector<std::string> vanished;
    std::vector<std::string> attributesLost;
    // Moved items whose original could be removed only in part: the name, where its whole copy is,
    // and the folder where what is left of the original stayed (full paths).
    struct PartlyMoved {
        std::string name;
        std::string copyAt;
        std::string leftIn;
    };
    std::vector<PartlyMoved> partlyMoved;
    // Copies an earlier step that was stopped left in the target folder, kept because their
    // originals are no longer where they were: where each is now (full paths).
    std::vector<std::string> recovered;

    // The banner text that tells of these in full sentences, translated; none when all are empty.
    std::optional<std::string> notice() const;
};

struct DropServices {
    // Background queue: the size of an item, and the run itself.
    std::function<std::int64_t(const platform::URL&)> size;
    std::function<DropRunResult(const std::vector<platform::URL>& sources, const platform::URL& folder, bool move,
                                std::int64_t totalBytes, const std::vector<std::int64_t>& sizes)>
        perform;
    // Any thread: sets the engine's cancel flag.
    std::function<void()> cancel;
    // Main queue: the pill's cancel button and the engine's fractions are connected for a run
    // (`onCancel`, `sink`), and released at its end.
    std::function<void(std::function<void()> onCancel, std::function<void(double)> sink)> startTracking;
    std::function<void()> finishTracking;
    // Main queue, after a run that placed anything (also one that failed or was cancelled after
    // some items): register the undo, recount the folder.
    std::function<void(const platform::URL& folder, const std::vector<FileOperation>& operations, bool copied)> finished;
    // Main queue: the panel's banner tells what stayed behind or was left out (`notice()`).
    std::function<void(const std::string& text, const platform::URL& folder)> notice;
    // Main queue, after a failed run: the alerts.
    std::function<void(const DropRunResult& result, const platform::URL& folder, bool copy)> failed;
    // Main queue: the busy drop's sound ("Funk").
    std::function<void()> busySound;

    // What the application's services run on; a null member means the process's one. The access
    // model is looked up only when a run fails for want of access (making it starts loading the
    // bookmarks); the others are resolved when the services are made.
    struct Engines {
        FileChunkedCopier* copier = nullptr;
        DropProgressTracker* tracker = nullptr;
        FileUndoManager* undo = nullptr;
        FolderCountCache* folderCounts = nullptr;
        AccessViewModel* access = nullptr;
        basalt::SignalsService* signals = nullptr;
    };

    // The application's: the copy engine, the drop progress tracker, the undo manager, the folder
    // counts, the access and error alerts, the error banner, the shell's sound seam.
    static DropServices standard();
    static DropServices standard(const Engines& engines);
};

}  // namespace lumbra
