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
#include <cstring>
#include <filesystem>

namespace lumbra {

namespace {

using platform::URL;

std::string identityOf(const std::string& path) {
    auto attributes = platform::FileOps::attributes(path, platform::FileOps::FollowLinks::no);
    return attributes ? attributes.value().identity : std::string();
}

using Hooks = FileChunkedCopier::Hooks;

std::string quoted(const URL& url) { return "\"" + url.lastPathComponent() + "\""; }

// An item that is there but out of sight (its folder's search permission taken, an I/O error of a
// network or FUSE drive) is told as such, never as gone: nothing is done to it, and its step stays.
std::string cannotBeRead(const std::string& path, int code) { return path + " cannot be read (" + std::strerror(code) + ")"; }

// Why an item is not handled now; `unreadable` when it may well be there but cannot be looked at.
struct Refusal {
    std::string why;
    bool unreadable = false;
};

// Whether everything the copy holds is still at the original, by relative path (links not
// followed): only then is the copy a spare one. Neither when the copy or the original cannot be
// looked at or listed: the refusal says which.
std::optional<Refusal> originalLacksPartOf(const std::string& copy, const std::string& original, const Hooks& hooks) {
    namespace fs = std::filesystem;
    const auto look = [&](const std::string& path) -> std::optional<Refusal> {
        const int seen = FileChunkedCopier::lookAt(path, hooks);
        if (!seen) return std::nullopt;
        if (FileChunkedCopier::isNotThere(seen)) return Refusal{path + " is not there"};
        return Refusal{cannotBeRead(path, seen), true};
    };
    if (auto refusal = look(original)) return refusal;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(copy, error))) return std::nullopt;
    fs::recursive_directory_iterator walk(copy, fs::directory_options::none, error);
    for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error))
        if (auto refusal = look(original + "/" + walk->path().lexically_relative(copy).string())) return refusal;
    if (error) return Refusal{cannotBeRead(copy, error.value()), true};
    return std::nullopt;
}

// Whether the item at `path` is still the one an operation left there.
std::optional<Refusal> changedReason(const std::string& path, const std::string& identity, const Hooks& hooks) {
    const int seen = FileChunkedCopier::lookAt(path, hooks);
    if (FileChunkedCopier::isNotThere(seen)) return Refusal{"it is no longer at " + path};
    if (seen) return Refusal{cannotBeRead(path, seen), true};
    if (!identity.empty() && identityOf(path) != identity) return Refusal{"another item took its place at " + path};
    return std::nullopt;
}

// Something at `path` that takes its name: none when nothing is there.
std::optional<Refusal> occupied(const std::string& path, const std::string& taken, const Hooks& hooks) {
    const int seen = FileChunkedCopier::lookAt(path, hooks);
    if (FileChunkedCopier::isNotThere(seen)) return std::nullopt;
    if (seen) return Refusal{cannotBeRead(path, seen), true};
    return Refusal{taken + path};
}

// An item put at its new place: the identity it has there and, when it could not (or not all of
// it) be removed from where it was, why; it is then at both places.
struct Transfer {
    std::string identity;
    // Where it is now: the name asked for or, when another program took that name while the item's
    // only copy was being put there, a free name beside it.
    std::string placedAt;
    std::optional<std::string> alsoStayed;
    // What to tell although it went: its original was removed or moved away by another program
    // while it was copied, so the copy put in place is all that is left of it (and, changed while
    // it was copied, may be incomplete). Told as a drop tells it, naming where the item now is.
    std::optional<std::string> notice;
};

// Moves `from` to exactly `to`, never replacing: a rename, or across file systems the engine's
// move to that very name (copied beside it under a temporary name, renamed into place with no
// replace, the original removed only once the copy is verified). A failure says where the item is;
// `unreadable` is set when it failed for want of a look at the item (or part of it).
platform::Result<Transfer> transferExactly(const std::string& from, const std::string& to, const Hooks& hooks,
                                           bool* unreadable = nullptr) {
    auto moved = platform::FileOps::moveNoReplace(from, to);
    if (moved) return Transfer{identityOf(to), to, std::nullopt};
    if (moved.error().code() != EXDEV) return moved.error();
    FileChunkedCopier copier(hooks);
    auto result = copier.moveTo(URL::fileURLWithPath(from, false), to);
    // Copies an earlier stopped step left in that folder, kept by this one's sweep: told with it.
    std::string recovered;
    for (const auto& r : result.recovered) recovered += (recovered.empty() ? "" : ", ") + r.keptAt;
    if (!recovered.empty()) recovered = pavane::localized("drop_notice_recovered", std::nullopt, {recovered});
    const auto withRecovered = [&](std::string text) { return recovered.empty() ? text : text + " " + recovered; };
    // Gone before anything of it was copied. (Entries of a folder that went meanwhile leave the
    // rest of it placed, which is no failure.)
    if (result.complete() && result.operations.empty() && !result.vanished.empty())
        return platform::Error(std::string(platform::ErrorDomain::posix), ENOENT,
                               withRecovered("it was removed or moved away by another program; it is no longer at " + from));
    if (!result.complete() || result.operations.empty()) {
        if (unreadable) *unreadable = result.unreadable.has_value();
        // The item is no longer at `from`: its copy, kept, is all that is left, and the error says
        // where it is.
        if (!result.keptCopies.empty() && result.error)
            return platform::Error(std::string(platform::ErrorDomain::posix), result.error->code(),
                                   withRecovered(result.error->localizedDescription()));
        const int code = result.error ? result.error->code() : result.changed.empty() ? ECANCELED : EAGAIN;
        const std::string why = result.error            ? result.error->localizedDescription()
                                : !result.changed.empty() ? result.changed.front().second
                                                          : "it was not moved";
        return platform::Error(std::string(platform::ErrorDomain::posix), code, withRecovered(why + "; it is still at " + from));
    }
    // The identity the copy had before it was put in place: the rename keeps it, and the place
    // may be out of sight by now.
    const std::string placedAt = result.operations.front().destinationURL.path();
    Transfer transfer{result.operations.front().destinationIdentity, placedAt, std::nullopt, std::nullopt};
    for (const auto* stayed : {&result.notRemoved, &result.partlyMoved})
        if (!stayed->empty()) {
            transfer.alsoStayed = stayed->front().second.localizedDescription();
            break;
        }
    if (!result.originalGone.empty()) {
        transfer.notice = pavane::localized("drop_notice_gone", std::nullopt, {placedAt});
        if (!result.incomplete.empty())
            *transfer.notice += " " + pavane::localized("drop_notice_incomplete", std::nullopt, {placedAt});
    }
    if (!recovered.empty()) transfer.notice = transfer.notice ? *transfer.notice + " " + recovered : recovered;
    return transfer;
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
    const Hooks& hooks = services_.engineHooks;
    std::vector<FileOperation> redo;
    // The drop's records of what went back: all that a redo may make again.
    std::vector<FileOperation> tookBack;
    // Items that could not be looked at: untouched, and still to undo.
    std::vector<FileOperation> again;
    const auto refused = [&](const FileOperation& op, const Refusal& refusal) {
        fail("Failed to undo move: ", op.destinationURL.lastPathComponent() + ": " + refusal.why);
        if (refusal.unreadable) again.push_back(op);
    };
    for (const auto& op : operations) {
        const std::string at = op.destinationURL.path();
        const std::string back = op.sourceURL.path();
        if (auto reason = changedReason(at, op.destinationIdentity, hooks)) {
            refused(op, *reason);
            continue;
        }
        const int backSeen = FileChunkedCopier::lookAt(back, hooks);
        if (backSeen && !FileChunkedCopier::isNotThere(backSeen)) {
            refused(op, {cannotBeRead(back, backSeen), true});
            continue;
        }
        // A copy in a move's list: its original stayed (the run stopped, or the original could not
        // be removed). Taking the move back leaves the original alone and puts the copy in the
        // trash; it is not done again on redo. Only while the original still holds everything the
        // copy does: else the copy is the only whole one, and goes back beside the original
        // under a free name.
        if (op.type != FileOperationType::move && backSeen == 0) {
            const auto lacks = originalLacksPartOf(at, back, hooks);
            if (lacks && lacks->unreadable) {
                refused(op, *lacks);
                continue;
            }
            if (!lacks) {
                if (auto trashed = platform::Trash::trashItem(at); !trashed)
                    fail("Failed to undo move: ", trashed.error().localizedDescription());
                continue;
            }
            const URL beside = FileChunkedCopier::freeDestinationURL(op.sourceURL, op.sourceURL.deletingLastPathComponent());
            bool unreadable = false;
            auto moved = transferExactly(at, beside.path(), hooks, &unreadable);
            if (!moved) {
                refused(op, {"the original at " + back + " is not whole and the copy could not go back beside it (" +
                                 moved.error().localizedDescription() + "); the copy stays at " + at + ".",
                             unreadable});
                continue;
            }
            if (moved.value().alsoStayed) {
                fail("Failed to undo move: ", op.destinationURL.lastPathComponent() + ": the original at " + back +
                                                  " is not whole, so its copy went back beside it to " + beside.path() +
                                                  ", but it could not be removed from " + at + " (" +
                                                  *moved.value().alsoStayed + "). It is now at both places.");
                redo.push_back({op.destinationURL, beside, FileOperationType::copy, moved.value().identity});
                tookBack.push_back(op);
                continue;
            }
            if (moved.value().notice) fail("", *moved.value().notice);
            redo.push_back({op.destinationURL, URL::fileURLWithPath(moved.value().placedAt, beside.hasDirectoryPath()),
                            FileOperationType::move, moved.value().identity});
            tookBack.push_back(op);
            continue;
        }
        if (backSeen == 0) {
            fail("Failed to undo move: ", op.destinationURL.lastPathComponent() + ": its old name is taken at " + back);
            continue;
        }
        bool unreadable = false;
        auto moved = transferExactly(at, back, hooks, &unreadable);
        if (!moved) {
            fail("Failed to undo move: ", moved.error().localizedDescription());
            if (unreadable) again.push_back(op);
            continue;
        }
        // Where it went back to: its old name, or a free one beside it when another program took
        // that name while its only copy was put there.
        const URL wentTo = URL::fileURLWithPath(moved.value().placedAt, op.sourceURL.hasDirectoryPath());
        if (moved.value().alsoStayed) {
            fail("Failed to undo move: ", op.destinationURL.lastPathComponent() + ": it went back to " +
                                              moved.value().placedAt + ", but it could not be removed from " + at + " (" +
                                              *moved.value().alsoStayed + "). It is now at both places.");
            redo.push_back({op.destinationURL, wentTo, FileOperationType::copy, moved.value().identity});
            tookBack.push_back(op);
            continue;
        }
        if (moved.value().notice) fail("", *moved.value().notice);
        redo.push_back({op.destinationURL, wentTo, FileOperationType::move, moved.value().identity});
        tookBack.push_back(op);
    }
    // Redo offers what went back, named for it; what stayed is not its to move again.
    if (!redo.empty()) {
        undo_->registerUndo([this, redo, tookBack] { redoMove(redo, tookBack); });
        undo_->setActionName(actionName("Move", tookBack));
    }
    // The step stays for what could not be looked at, to be tried again once it can.
    if (!again.empty()) {
        undo_->registerAgain([this, again] { undoMove(again); });
        undo_->setActionName(actionName("Move", again));
    }
    recountFolders(operations);
    refresh();
}

void FileUndoManager::redoMove(const std::vector<FileOperation>& redo, const std::vector<FileOperation>& registered) {
    const Hooks& hooks = services_.engineHooks;
    std::vector<FileOperation> done;
    // Items put beside the drop's place (another program took its name while the item's only copy
    // was put there): the drop's place and where the item is now.
    std::vector<std::pair<URL, URL>> besideDropPlace;
    // Entries whose item could not be looked at: untouched, and still to redo.
    std::vector<FileOperation> again;
    const auto refused = [&](const FileOperation& entry, const std::string& why, bool unreadable) {
        fail("Failed to redo move: ", why);
        if (unreadable) again.push_back(entry);
    };
    for (const auto& entry : redo) {
        const std::string at = entry.destinationURL.path();  // where the undo put it back
        const std::string to = entry.sourceURL.path();       // where the drop had put it
        const std::string name = entry.destinationURL.lastPathComponent() + ": ";
        if (auto reason = changedReason(at, entry.destinationIdentity, hooks)) {
            refused(entry, name + reason->why, reason->unreadable);
            continue;
        }
        // The undo put it back but could not take it away from where the drop had put it: redoing
        // the move takes back only what the undo made, into the trash, while the drop's place still
        // holds everything it does.
        if (entry.type == FileOperationType::copy) {
            if (const auto lacks = originalLacksPartOf(at, to, hooks)) {
                refused(entry,
                        name + (lacks->unreadable ? lacks->why : to + " no longer holds all of it") + ", so it stays at " +
                            at + ".",
                        lacks->unreadable);
                continue;
            }
            if (auto trashed = platform::Trash::trashItem(at); !trashed) {
                fail("Failed to redo move: ", trashed.error().localizedDescription());
                continue;
            }
            done.push_back({entry.destinationURL, entry.sourceURL, FileOperationType::move, identityOf(to)});
            continue;
        }
        if (auto taken = occupied(to, "the name is taken at ", hooks)) {
            refused(entry, name + taken->why, taken->unreadable);
            continue;
        }
        bool unreadable = false;
        auto moved = transferExactly(at, to, hooks, &unreadable);
        if (!moved) {
            refused(entry, moved.error().localizedDescription(), unreadable);
            continue;
        }
        // At both places, it is a copy of what stayed: its undo puts it in the trash while the
        // original is whole, as for a drop whose original could not be removed.
        if (moved.value().placedAt != to)
            besideDropPlace.emplace_back(entry.sourceURL,
                                         URL::fileURLWithPath(moved.value().placedAt, entry.sourceURL.hasDirectoryPath()));
        if (moved.value().alsoStayed)
            fail("Failed to redo move: ", name + "it went to " + moved.value().placedAt + ", but it could not be removed from " +
                                              at + " (" + *moved.value().alsoStayed + "). It is now at both places.");
        else if (moved.value().notice)
            fail("", *moved.value().notice);
        done.push_back({entry.destinationURL, entry.sourceURL,
                        moved.value().alsoStayed ? FileOperationType::copy : FileOperationType::move, moved.value().identity});
    }
    // The drop's records of what was moved again, with the identities the items have now: the new
    // undo step holds those only, never an item this redo did not move.
    // (A redo entry and what it did are reversed records: the drop's place is the entry's source.)
    const auto recordsOf = [&](const std::vector<FileOperation>& list, bool reversed) {
        std::vector<FileOperation> records;
        for (const auto& op : registered)
            for (const auto& item : list)
                if ((reversed ? item.sourceURL : item.destinationURL) == op.destinationURL) {
                    FileOperation record = op;
                    if (!reversed) {
                        for (const auto& [dropPlace, now] : besideDropPlace)
                            if (dropPlace == op.destinationURL) record.destinationURL = now;
                        record.destinationIdentity = item.destinationIdentity;
                        if (item.type == FileOperationType::copy) record.type = FileOperationType::copy;
                    }
                    records.push_back(std::move(record));
                    break;
                }
        return records;
    };
    registerMove(recordsOf(done, false));
    // The step stays for what could not be looked at, to be tried again once it can.
    if (!again.empty()) {
        const std::vector<FileOperation> theirs = recordsOf(again, true);
        undo_->registerAgain([this, again, theirs] { redoMove(again, theirs); });
        undo_->setActionName(actionName("Move", theirs));
    }
    recountFolders(redo);
    refresh();
}

void FileUndoManager::undoCopy(const std::vector<FileOperation>& operations) {
    // Copies that could not be looked at: untouched, still to undo, and nothing to redo.
    std::vector<FileOperation> again, redo;
    for (const auto& op : operations) {
        if (op.type != FileOperationType::copy) {
            redo.push_back(op);
            continue;
        }
        const std::string at = op.destinationURL.path();
        if (auto reason = changedReason(at, op.destinationIdentity, services_.engineHooks)) {
            fail("Failed to undo copy: ", op.destinationURL.lastPathComponent() + ": " + reason->why);
            (reason->unreadable ? again : redo).push_back(op);
            continue;
        }
        redo.push_back(op);
        if (auto trashed = platform::Trash::trashItem(at); !trashed)
            fail("Failed to undo copy: ", trashed.error().localizedDescription());
    }
    if (!redo.empty()) undo_->registerUndo([this, redo] { redoCopy(redo); });
    if (!again.empty()) {
        undo_->registerAgain([this, again] { undoCopy(again); });
        undo_->setActionName(actionName("Copy", again));
    }
    recountFolders(operations);
    refresh();
}

void FileUndoManager::redoCopy(const std::vector<FileOperation>& operations) {
    std::vector<FileOperation> done;
    for (const auto& op : operations) {
        const std::string from = op.sourceURL.path();
        const std::string to = op.destinationURL.path();
        if (auto taken = occupied(to, "the name is taken at ", services_.engineHooks)) {
            fail("Failed to redo copy: ", op.destinationURL.lastPathComponent() + ": " + taken->why);
            continue;
        }
        if (auto reason = changedReason(from, {}, services_.engineHooks)) {
            fail("Failed to redo copy: ", op.sourceURL.lastPathComponent() + ": " + reason->why);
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
