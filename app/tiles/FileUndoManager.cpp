#include "app/tiles/FileUndoManager.h"

#include "app/base/LBSignal.h"
#include "app/cache/FolderCountCache.h"
#include "app/fileops/FileChunkedCopier.h"

#include "Pavane/foundation/Localization.h"
#include "platform/basalt/Basalt.h"
#include "platform/core/FileOps.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/Trash.h"
#include "platform/ui/Alert.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace lumbra {

namespace {

using platform::URL;

std::string identityOf(const std::string& path) {
    auto attributes = platform::FileOps::attributes(path, platform::FileOps::FollowLinks::no);
    return attributes ? attributes.value().identity : std::string();
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string quoted(const URL& url) { return "\"" + url.lastPathComponent() + "\""; }

// Whether everything the copy holds is still at the original, by relative path (links not
// followed): only then is the copy a spare one.
bool originalHoldsAllOf(const std::string& copy, const std::string& original) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!exists(original)) return false;
    if (!fs::is_directory(fs::symlink_status(copy, error))) return true;
    fs::recursive_directory_iterator walk(copy, fs::directory_options::none, error);
    if (error) return false;
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) return false;
        if (!exists(original + "/" + walk->path().lexically_relative(copy).string())) return false;
    }
    return !error;
}

// Whether the item at `path` is still the one an operation left there.
std::optional<std::string> changedReason(const std::string& path, const std::string& identity) {
    if (!exists(path)) return "it is no longer at " + path;
    if (!identity.empty() && identityOf(path) != identity) return "another item took its place at " + path;
    return std::nullopt;
}

// An item put at its new place: the identity it has there and, when it could not (or not all of
// it) be removed from where it was, why; it is then at both places.
struct Transfer {
    std::string identity;
    std::optional<std::string> alsoStayed;
};

// Moves `from` to exactly `to`, never replacing: a rename, or across file systems the engine's
// move to that very name (copied beside it under a temporary name, renamed into place with no
// replace, the original removed only once the copy is verified). A failure says where the item is.
platform::Result<Transfer> transferExactly(const std::string& from, const std::string& to,
                                           const FileChunkedCopier::Hooks& hooks) {
    auto moved = platform::FileOps::moveNoReplace(from, to);
    if (moved) return Transfer{identityOf(to), std::nullopt};
    if (moved.error().code() != EXDEV) return moved.error();
    FileChunkedCopier copier(hooks);
    auto result = copier.moveTo(URL::fileURLWithPath(from, false), to);
    if (result.complete() && !result.vanished.empty())
        return platform::Error(std::string(platform::ErrorDomain::posix), ENOENT,
                               "it was removed or moved away by another program; it is no longer at " + from);
    if (!result.complete() || result.operations.empty()) {
        const int code = result.error ? result.error->code() : ECANCELED;
        const std::string why = result.error ? result.error->localizedDescription() : "it was not moved";
        return platform::Error(std::string(platform::ErrorDomain::posix), code, why + "; it is still at " + from);
    }
    for (const auto* stayed : {&result.notRemoved, &result.partlyMoved})
        if (!stayed->empty()) return Transfer{identityOf(to), stayed->front().second.localizedDescription()};
    return Transfer{identityOf(to), std::nullopt};
}

}  // namespace

FileUndoManager& FileUndoManager::shared() {
    static auto* manager = new FileUndoManager();
    return *manager;
}

FileUndoManager::FileUndoManager(platform::UndoManager* undo, Services services)
    : ownUndo_(undo ? nullptr : std::make_unique<platform::UndoManager>()), undo_(undo ? undo : ownUndo_.get()),
      services_(std::move(services)),
      signals_(services_.signals ? *services_.signals : basalt::Basalt::signals()) {}

std::string FileUndoManager::actionName(const std::string& word, const std::vector<FileOperation>& operations) {
    if (operations.size() == 1) return word + " " + quoted(operations[0].sourceURL);
    return word + " " + std::to_string(operations.size()) + " Items";
}

void FileUndoManager::fail(const std::string& prefix, const std::string& message) {
    const std::string text = prefix + message;
    if (services_.showError) {
        services_.showError(text);
        return;
    }
    platform::DispatchQueue::main()->async([text] {
        platform::Alert alert;
        alert.setMessageText(pavane::localizedQString("alert_error_title"));
        alert.setInformativeText(QString::fromStdString(text));
        alert.setAlertStyle(platform::AlertStyle::warning);
        alert.addButton(QStringLiteral("OK"));
        alert.runModal();
    });
}

void FileUndoManager::refresh() {
    if (services_.refresh) {
        services_.refresh();
        return;
    }
    platform::DispatchQueue::main()->async(
        [signals = &signals_] { signals->send(LBSignal::Spotlight::RebuildRecentsCache{}); });
}

void FileUndoManager::recountFolders(const std::vector<FileOperation>& operations) {
    std::vector<std::string> folders;
    for (const auto& op : operations)
        for (const URL* url : {&op.sourceURL, &op.destinationURL}) {
            std::string folder = url->deletingLastPathComponent().path();
            if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
        }
    for (const auto& folder : folders) {
        const URL url = URL::fileURLWithPath(folder, true);
        if (services_.recount) services_.recount(url);
        else FolderCountCache::shared().request(url);
    }
}

void FileUndoManager::registerOperations(const std::vector<FileOperation>& operations, bool move) {
    if (operations.empty()) return;
    undo_->registerUndo([this, operations, move] {
        if (move) undoMove(operations);
        else undoCopy(operations);
    });
    undo_->setActionName(actionName(move ? "Move" : "Copy", operations));
}

void FileUndoManager::registerMove(const std::vector<FileOperation>& operations) { registerOperations(operations, true); }
void FileUndoManager::registerCopy(const std::vector<FileOperation>& operations) { registerOperations(operations, false); }

void FileUndoManager::undoMove(const std::vector<FileOperation>& operations) {
    std::vector<FileOperation> redo;
    for (const auto& op : operations) {
        const std::string at = op.destinationURL.path();
        const std::string back = op.sourceURL.path();
        if (auto reason = changedReason(at, op.destinationIdentity)) {
            fail("Failed to undo move: ", op.destinationURL.lastPathComponent() + ": " + *reason);
            continue;
        }
        // A copy in a move's list: its original stayed (the run stopped, or the original could not
        // be removed). Taking the move back leaves the original alone and puts the copy in the
        // trash; it is not done again on redo. Only while the original still holds everything the
        // copy does: else the copy is the only whole one, and goes back beside the original
        // under a free name.
        if (op.type != FileOperationType::move && exists(back)) {
            if (originalHoldsAllOf(at, back)) {
                if (auto trashed = platform::Trash::trashItem(at); !trashed)
                    fail("Failed to undo move: ", trashed.error().localizedDescription());
                continue;
            }
            const URL beside = FileChunkedCopier::freeDestinationURL(op.sourceURL, op.sourceURL.deletingLastPathComponent());
            auto moved = transferExactly(at, beside.path(), services_.engineHooks);
            if (!moved) {
                fail("Failed to undo move: ", op.destinationURL.lastPathComponent() + ": the original at " + back +
                                                  " is not whole and the copy could not go back beside it (" +
                                                  moved.error().localizedDescription() + "); the copy stays at " + at + ".");
                continue;
            }
            if (moved.value().alsoStayed) {
                fail("Failed to undo move: ", op.destinationURL.lastPathComponent() + ": the original at " + back +
                                                  " is not whole, so its copy went back beside it to " + beside.path() +
                                                  ", but it could not be removed from " + at + " (" +
                                                  *moved.value().alsoStayed + "). It is now at both places.");
                redo.push_back({op.destinationURL, beside, FileOperationType::copy, moved.value().identity});
                continue;
            }
            redo.push_back({op.destinationURL, beside, FileOperationType::move, moved.value().identity});
            continue;
        }
        if (exists(back)) {
            fail("Failed to undo move: ", op.destinationURL.lastPathComponent() + ": its old name is taken at " + back);
            continue;
        }
        auto moved = transferExactly(at, back, services_.engineHooks);
        if (!moved) {
            fail("Failed to undo move: ", moved.error().localizedDescription());
            continue;
        }
        if (moved.value().alsoStayed) {
            fail("Failed to undo move: ", op.destinationURL.lastPathComponent() + ": it went back to " + back +
                                              ", but it could not be removed from " + at + " (" +
                                              *moved.value().alsoStayed + "). It is now at both places.");
            redo.push_back({op.destinationURL, op.sourceURL, FileOperationType::copy, moved.value().identity});
            continue;
        }
        redo.push_back({op.destinationURL, op.sourceURL, FileOperationType::move, moved.value().identity});
    }
    if (!redo.empty()) undo_->registerUndo([this, redo, operations] { redoMove(redo, operations); });
    recountFolders(operations);
    refresh();
}

void FileUndoManager::redoMove(const std::vector<FileOperation>& redo, const std::vector<FileOperation>& registered) {
    std::vector<FileOperation> again;
    for (const auto& entry : redo) {
        const std::string at = entry.destinationURL.path();  // where the undo put it back
        const std::string to = entry.sourceURL.path();       // where the drop had put it
        if (auto reason = changedReason(at, entry.destinationIdentity)) {
            fail("Failed to redo move: ", entry.destinationURL.lastPathComponent() + ": " + *reason);
            continue;
        }
        // The undo put it back but could not take it away from where the drop had put it: redoing
        // the move takes back only what the undo made, into the trash, while the drop's place still
        // holds everything it does.
        if (entry.type == FileOperationType::copy) {
            if (!originalHoldsAllOf(at, to)) {
                fail("Failed to redo move: ", entry.destinationURL.lastPathComponent() + ": " + to +
                                                  " no longer holds all of it, so it stays at " + at + ".");
                continue;
            }
            if (auto trashed = platform::Trash::trashItem(at); !trashed) {
                fail("Failed to redo move: ", trashed.error().localizedDescription());
                continue;
            }
            again.push_back({entry.destinationURL, entry.sourceURL, FileOperationType::move, identityOf(to)});
            continue;
        }
        if (exists(to)) {
            fail("Failed to redo move: ", entry.destinationURL.lastPathComponent() + ": the name is taken at " + to);
            continue;
        }
        auto moved = transferExactly(at, to, services_.engineHooks);
        if (!moved) {
            fail("Failed to redo move: ", moved.error().localizedDescription());
            continue;
        }
        if (moved.value().alsoStayed)
            fail("Failed to redo move: ", entry.destinationURL.lastPathComponent() + ": it went to " + to +
                                              ", but it could not be removed from " + at + " (" + *moved.value().alsoStayed +
                                              "). It is now at both places.");
        again.push_back({entry.destinationURL, entry.sourceURL, FileOperationType::move, moved.value().identity});
    }
    // The registered list, with the identities the items have now; copies the undo put in the trash
    // are no longer part of it.
    std::vector<FileOperation> registeredNow;
    for (const auto& op : registered)
        if (op.type == FileOperationType::move ||
            std::any_of(again.begin(), again.end(), [&](const FileOperation& d) { return d.destinationURL == op.destinationURL; }))
            registeredNow.push_back(op);
    for (auto& op : registeredNow)
        for (const auto& done : again)
            if (done.destinationURL == op.destinationURL) op.destinationIdentity = done.destinationIdentity;
    registerMove(registeredNow);
    recountFolders(redo);
    refresh();
}

void FileUndoManager::undoCopy(const std::vector<FileOperation>& operations) {
    for (const auto& op : operations) {
        if (op.type != FileOperationType::copy) continue;
        const std::string at = op.destinationURL.path();
        if (auto reason = changedReason(at, op.destinationIdentity)) {
            fail("Failed to undo copy: ", op.destinationURL.lastPathComponent() + ": " + *reason);
            continue;
        }
        if (auto trashed = platform::Trash::trashItem(at); !trashed)
            fail("Failed to undo copy: ", trashed.error().localizedDescription());
    }
    undo_->registerUndo([this, operations] { redoCopy(operations); });
    recountFolders(operations);
    refresh();
}

void FileUndoManager::redoCopy(const std::vector<FileOperation>& operations) {
    std::vector<FileOperation> done;
    for (const auto& op : operations) {
        const std::string from = op.sourceURL.path();
        const std::string to = op.destinationURL.path();
        if (exists(to)) {
            fail("Failed to redo copy: ", op.destinationURL.lastPathComponent() + ": the name is taken at " + to);
            continue;
        }
        if (!exists(from)) {
            fail("Failed to redo copy: ", op.sourceURL.lastPathComponent() + ": it is no longer at " + from);
            continue;
        }
        FileChunkedCopier copier;
        const std::string folder = to.substr(0, to.find_last_of('/'));
        auto result = copier.perform({op.sourceURL}, URL::fileURLWithPath(folder, true), false);
        if (!result.complete() || result.operations.empty()) {
            fail("Failed to redo copy: ", result.error ? result.error->localizedDescription() : op.sourceURL.lastPathComponent());
            continue;
        }
        FileOperation made = result.operations[0];
        if (made.destinationURL.path() != to) {
            // The source's name differs from the copy's (the drop gave it a "-n" name).
            if (auto renamed = platform::FileOps::moveNoReplace(made.destinationURL.path(), to); !renamed) {
                fail("Failed to redo copy: ", renamed.error().localizedDescription());
                (void)platform::Trash::trashItem(made.destinationURL.path());
                continue;
            }
        }
        done.push_back({op.sourceURL, op.destinationURL, FileOperationType::copy, identityOf(to)});
    }
    if (!done.empty()) registerCopy(done);
    recountFolders(operations);
    refresh();
}

}  // namespace lumbra
