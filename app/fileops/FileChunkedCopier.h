#pragma once

// The file engine behind drops onto folder tiles and their undo: copies or moves a list of items
// into one folder and returns a FileOperation per finished item. Nothing is ever lost:
//
// - each item is copied under a temporary name beside its place (claimed and recorded, as
//   TemporaryCopies tells); once the run's copies are made they are flushed to the disk (syncfs,
//   checked) together and only then renamed to their own names, in the order they were made, so a
//   run killed part-way (or the power lost) leaves no truncated file or half a folder under a name
//   a person would open: only recorded temporary copies, which the next run in that folder, or the
//   next start, removes. Copies made before a run stopped are placed all the same;
// - a name that is taken (also one taken while the item was copied) gets the next free "-n" name
//   ("report-1.pdf", "archive.tar-1.gz"); nothing is replaced or truncated: files are created
//   exclusively, folders made fresh, renames refuse an existing target;
// - a source (or an entry of a folder) that another program removed or moved away before it was
//   copied (also between the run's look at it and its opening) is named in `vanished`, and the run
//   goes on; FIFOs, sockets and devices are skipped, named in `skipped`; neither gets a record.
//   Only a source that is not there (ENOENT, or ENOTDIR: a folder on its way replaced) has
//   vanished; one that is there but cannot be looked at (in a folder the user may list but not
//   search, a name past PATH_MAX, an I/O error) cannot be read, as below;
// - a failure (a read-only target, a full disk, a source that cannot be read, named in
//   `unreadable`) stops at that item, removes its partial copy and returns the items completed so
//   far with the error, so they stay undoable; a cancel does the same with `cancelled` set;
// - a move on one file system is a rename; across file systems (or when the rename is refused for
//   want of permission, as from a read-only folder) every item is copied and placed as above, the
//   copies are checked to be still where they were put and flushed again (so their names are on
//   the disk before any original goes), and only then are the sources
//   removed: bottom-up, entry by entry, only what was copied and only while it is still exactly what
//   was copied (same file, size and times). Before any entry of an item goes, every entry's folder
//   is checked to let it go (write and search permission, the sticky bit's owner rule, no immutable
//   or append-only entry nor item's own folder) and nothing is removed through a mount point (an
//   entry on another drive, or mounted there): an item that cannot go whole is not touched at all.
//   A source that changed after its copy, a folder that gained items or holds a FIFO, socket or
//   device, and a source that cannot be removed stay whole; each is named in `notRemoved` and its
//   item recorded as a copy. What passed the checks and still fails part-way through its removal
//   (a program writing into the folder meanwhile) is named in `partlyMoved`: its copy is whole,
//   the rest of its original stayed, and its item is recorded as a copy. A source
//   that changed while it was copied stays and its copy (which matches neither version) is removed
//   (`changed`); one that another program removed, moved away or replaced by another item
//   meanwhile leaves its copy as a copy (`originalGone`). An original is the item as first seen:
//   the same object (device and inode) of the same type (`ItemIdentity`), never whatever has its
//   name now; a copy is thrown away only while its original is shown to be that item, in place.
//   Whatever stops a run, a copy whose original is not is kept (`keptCopies`) and the error says
//   where. When a copy is gone or replaced, or the flush fails, no source is
//   removed and the run ends with an error naming the item. A copy that is there but cannot be
//   looked at (its folder's search permission taken meanwhile, an I/O error) is no gone copy:
//   every original is kept, as none can be checked against it, every item stays recorded as a
//   copy, and the error says which copy cannot be read and why (`unreadable` names it);
// - a copy on one file system clones where the file system can (FICLONE), else copies in 8 MiB
//   chunks, cancellable between chunks; copies keep the modification time, the permission bits
//   (without setuid/setgid) and the "user." extended attributes (the download origin); an item
//   whose copy lacks an attribute the target refused (no room or no support for them) is named in
//   `attributesLost`, and a move of it still removes its source, whose content the copy holds; any
//   other failure to set one is a failure of the item. A read-only file's copy gets its mode only
//   after its attributes, which the kernel would otherwise refuse;
// - walks never follow symbolic links (a link is copied as a link), and a folder is never copied
//   or moved into itself, also when the target is reached through a link or another mount of it.
//
//   FileChunkedCopier::shared().perform(sources, folder, /*move=*/true, total, sizes);
//   FileChunkedCopier::shared().cancel();          // the copy-progress pill's cancel
//   copier.moveTo(source, "/media/stick/report.pdf");   // an undo: exactly that name, or nothing
//
// Threads: perform() runs synchronously on the caller's (background) thread, one run at a time;
// cancel() from any thread. Progress goes to the DropProgressTracker given to the constructor (the
// process's by default; throttled, main queue), which must outlive the copier.

#include "app/fileops/DropProgressTracker.h"
#include "app/fileops/FileOperation.h"
#include "app/fileops/TemporaryCopies.h"
#include "platform/core/Error.h"
#include "platform/core/URL.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumbra {

class FileChunkedCopier {
public:
    static constexpr std::size_t chunkSize = 8u << 20;

    struct RunResult {
        // The finished items, in completion order.
        std::vector<FileOperation> operations;
        // Items left alone where they are, with why ("a FIFO is not copied"...).
        std::vector<std::pair<platform::URL, std::string>> skipped;
        // Items, or entries of folders, that another program removed or moved away before they
        // were copied: they are not where they were, and nothing of them is here.
        std::vector<platform::URL> vanished;
        // Moved items whose source stayed whole beside its copy (recorded as copies), with why.
        std::vector<std::pair<platform::URL, platform::Error>> notRemoved;
        // Moved items whose source could be removed only in part: the copy is whole, what could not
        // be removed stayed in the source's folder (recorded as copies), with why.
        std::vector<std::pair<platform::URL, platform::Error>> partlyMoved;
        // Items whose copy lacks "user." attributes the target refused, with the names refused.
        std::vector<std::pair<platform::URL, std::string>> attributesLost;
        // Moved items that changed while they were copied: the copy was removed, the source stayed
        // where it was, and there is no record.
        std::vector<std::pair<platform::URL, std::string>> changed;
        // Moved items whose source another program removed or moved away during the move: the
        // copy, recorded as a copy, is all that is left here.
        std::vector<platform::URL> originalGone;
        // Copies kept although their source changed while it was copied (a copy, or a move whose
        // original is gone): they may match neither version.
        std::vector<platform::URL> incomplete;
        // Copies of items the run stopped at or could not place, kept because their originals are no
        // longer the items they were made of (removed, moved away, replaced by another item, or out
        // of sight): each item and where its copy is (at the name it was to get, a free name
        // beside it, or where it was made when it could not be placed). The error says it too.
        std::vector<std::pair<platform::URL, platform::URL>> keptCopies;
        // What earlier steps that were stopped left in the folder and this run's sweep kept, as
        // their originals are no longer where they were (TemporaryCopies).
        std::vector<TemporaryCopies::Recovered> recovered;
        // The failure that ended the run early, if any; `failedItem` is the item it stopped at.
        std::optional<platform::Error> error;
        std::optional<platform::URL> failedItem;
        // When the failure was reading a source (the item or an entry of it), or looking at a copy
        // before the originals' removal, not writing to the target: that path. The error then says
        // it cannot be read.
        std::optional<platform::URL> unreadable;
        bool cancelled = false;

        bool complete() const { return !error && !cancelled; }
    };

    // Test seams: a file-system step that should fail, and the volume test.
    // `rename` is asked before a move on one file system renames an item to a name (that name),
    // and before a move to an exact name puts its copy there (the exact name);
    // `removeSource` is asked once per moved item (its top-level path) before its source is checked
    // and removed, `removeEntry` before each of its source entries is removed; `flush` before the
    // copies of a move are flushed; `attribute` before each "user." attribute is set on a copy;
    // `read` before a source file is opened for reading or a source folder for listing (its path);
    // `look` before a source is looked at (lstat): an item at the run's first look, again when its
    // copy starts and, moved by copying, before its original is removed; an entry of a folder when
    // its copy starts; each entry of a move's copy before the originals go (its path in the
    // target); and every item the undo looks at (lookAt with the undo's hooks). The steps on a
    // drop's copy (perform) name the path the copy is to get, its first free name, although it is
    // made under a temporary name; those of a move to an exact name name the temporary copy.
    enum class Step { createFile, createFolder, write, rename, removeSource, clone, flush, removeEntry, attribute, read, look };
    struct Hooks {
        // Returns an errno to fail the step at that path with, or 0.
        std::function<int(Step, const std::string& path)> fault;
        std::function<bool(const std::string& a, const std::string& b)> sameVolume;
    };

    static FileChunkedCopier& shared();
    explicit FileChunkedCopier(Hooks hooks = {}, DropProgressTracker& progress = DropProgressTracker::shared())
        : hooks_(std::move(hooks)), progress_(progress) {}

    RunResult perform(const std::vector<platform::URL>& sources, const platform::URL& folder, bool move,
                      std::int64_t totalBytes = 0, const std::optional<std::vector<std::int64_t>>& sizes = std::nullopt);
    // Moves one item to exactly `destination`, never replacing: a rename on one file system; across
    // file systems a copy under a temporary name beside the destination, checked and flushed
    // there, renamed into place (no replace) and only then the source removed as above. Whatever
    // stops it before the rename (the name taken, the copy out of sight for a moment, a failed
    // flush) takes the temporary copy away again and leaves the source where it is, the error
    // saying why: the destination holds the item only once the move got that far. A source that
    // changed while it was copied is held to what the drop does: its copy goes while the source is
    // still the item first seen, in place, and is placed (`originalGone`, `incomplete`) when
    // another program removed, moved away or replaced it meanwhile, as it is then all that is left
    // of the item: at the destination or, when another program took that name meanwhile, at a free
    // "-n" name beside it (the operation's destination says which). Such a copy is never taken away
    // on a later failure either (`keptCopies`). The temporary name is claimed and recorded
    // (TemporaryCopies), as a drop's is: what a step killed at its copy or flush, or unable to take
    // its copy away, leaves there is settled at the next run in that folder (each one sweeps its
    // folder first) or at the next start: removed while its original is in place, else kept.
    RunResult moveTo(const platform::URL& source, const std::string& destination);
    void cancel();
    bool isCancelled();

    // Whether a failure to reach a path says that nothing is there any more: it is gone (ENOENT),
    // or a folder on its way was replaced by something that is not a folder (ENOTDIR). Any other
    // failure (no search permission on a folder on the way, a name past PATH_MAX, an I/O error)
    // says nothing of whether it is there: the item cannot be read.
    static bool isNotThere(int code) { return code == ENOENT || code == ENOTDIR; }
    // A look at a path (lstat, links not followed), asking `hooks`' `look` fault first: 0 when
    // something is there, else the errno, of which only isNotThere ones say that nothing is.
    static int lookAt(const std::string& path, const Hooks& hooks = {});

    // Both paths lie on one file system (same st_dev of the item, or of the folder).
    bool isSameVolume(const std::string& a, const std::string& b) const;

    // Bytes of an item: a file's size, a folder's regular files summed (links not followed).
    static std::int64_t size(const platform::URL& url);
    // The first candidate name in the folder that nothing occupies now.
    static platform::URL freeDestinationURL(const platform::URL& source, const platform::URL& folder);
    // The candidate name number n (0: the plain name).
    static std::string candidateName(const std::string& name, int n);

private:
    struct Run;
    struct Entry;
    RunResult run(const std::vector<platform::URL>& sources, const platform::URL& folder, bool move,
                  std::int64_t totalBytes, const std::optional<std::vector<std::int64_t>>& sizes,
                  const std::optional<std::string>& exactName);
    bool copyTree(Run& run, const std::string& from, const std::string& to);
    bool copyFile(Run& run, const std::string& from, const std::string& to, int mode);
    // The first entry whose source (or, with `copies`, whose copy) is no longer what was copied,
    // and why; none when all still are. One that cannot be looked at carries its errno and path.
    struct Mismatch {
        std::string why;
        int unreadable = 0;
        std::string path;
    };
    std::optional<Mismatch> firstChanged(const std::vector<Entry>& entries, bool copies) const;
    // Removes the entries' sources (or copies) bottom-up, each only while it is still what was
    // copied; a folder only when empty. Returns 0 or the errno of the first that stayed; `removed`
    // counts those that went.
    int removeEntries(const std::vector<Entry>& entries, bool copies, std::size_t* removed = nullptr) const;
    // Why not every source entry could be removed, as an errno and words; none when each one's
    // folder lets this process remove it and none lies on or under a mount point.
    static std::optional<std::pair<int, std::string>> firstUnremovable(const std::vector<Entry>& entries);
    int fault(Step step, const std::string& path) const;

    Hooks hooks_;
    DropProgressTracker& progress_;
    std::mutex lock_;
    bool cancelled_ = false;
};

}  // namespace lumbra
