#pragma once

// Decides what a rename typed into a tile's name editor does, and keeps the renamed item in view
// for a short while after the move.
//
//   auto verdict = RenameService::verdict(url, "Report 2.pdf");   // pure apart from two stats
//   if (verdict.kind == RenameService::Verdict::Kind::rename) ...
//
// The proposed name is the field's text (UTF-8), or the current name's own bytes for an untouched
// field. A current name that is not UTF-8 is edited as its editable text (platform::editableName,
// U+FFFD for each byte that does not decode): the parts the edit left alone keep the name's own
// bytes (platform::editedName); where the edit covered such a byte, the rename says so
// (dropsUnreadableBytes), and the new name is what the field showed, U+FFFD and all.
//
// The verdict, first rule that matches: the current name exactly as it is (an untouched field, also
// for a name that begins or ends with white space): noChange; then the new name trimmed of white
// space at both ends; empty or the current name: noChange; "/", ":", a control character, more than
// 255 bytes, typed text that is not UTF-8, "." or "..": invalidName; something else of that name
// in the folder: nameTaken (the same item under another spelling, a case-only change on a FAT stick
// or a hard link, is no other item); a folder: rename; a changed extension (letter case aside):
// rename with the change.
//
// RenameSession tracks the latest finished rename for 4 s: every publication of the displayed list
// asks the grid to reveal the new item, until the person selects something in the grid (a file
// clicked meanwhile stays selected), and the tile's progress ends once the list shows it.
//
// Threads: main thread only.

#include "app/cache/RenameProgress.h"
#include "app/gridstate/SelectionHolder.h"

#include "platform/core/URL.h"
#include "platform/reactive/Cancellable.h"

#include <memory>
#include <optional>
#include <string>

namespace lumbra {

class MainViewModel;
class RecentsModel;
class RenameProgress;
class SelectionHolder;

namespace RenameService {

struct ExtensionChange {
    std::string old;  // the item's extension, its own letter case (may be empty)
    std::string new_;  // the destination's, as typed (may be empty)
    friend bool operator==(const ExtensionChange&, const ExtensionChange&) = default;
};

struct Verdict {
    enum class Kind { nameTaken, rename, noChange, invalidName };
    Kind kind = Kind::noChange;
    std::string name;              // nameTaken: the trimmed name (bytes, as the file system has them)
    platform::URL destination;     // rename
    std::optional<ExtensionChange> extensionChange;  // rename
    // rename: the edit covered bytes of the current name that do not decode, so they cannot be
    // kept; the person is told what the name will become before it is renamed.
    bool dropsUnreadableBytes = false;

    static Verdict nameTaken(std::string name) { return {Kind::nameTaken, std::move(name), {}, std::nullopt}; }
    static Verdict rename(platform::URL to, std::optional<ExtensionChange> change = std::nullopt,
                          bool dropsUnreadableBytes = false) {
        return {Kind::rename, {}, std::move(to), std::move(change), dropsUnreadableBytes};
    }
    static Verdict noChange() { return {}; }
    static Verdict invalidName() { return {Kind::invalidName, {}, {}, std::nullopt}; }
    friend bool operator==(const Verdict&, const Verdict&) = default;
};

Verdict verdict(const platform::URL& url, const std::string& proposedName);
// The name trimmed of white space and line breaks at both ends.
std::string trimmed(const std::string& name);
// Both URLs name existing items with the same file identity.
bool isSameItem(const platform::URL& a, const platform::URL& b);

}  // namespace RenameService

// The tracking of the latest finished rename.
class RenameSession {
public:
    struct Token {
        platform::URL from;
        platform::URL to;
        platform::AnyCancellable subscription;
        bool retired = false;
        // The person's selections in the grid when the rename finished (SelectionHolder::userChoices).
        std::uint64_t userChoicesAtBegin = 0;
        // The tile progress the rename shows in (set by begin()).
        RenameProgress* progress = nullptr;
        // Retires once: ends the subscription and the tile's progress; clears current when it is.
        void retire();
    };

    static constexpr double trackingSeconds = 4.0;

    static std::shared_ptr<Token>& current();
    // Retires the current token and tracks the rename from -> to (see the header comment), in the
    // given tile progress; once the tracking ends, the grid takes the focus back unless `selection`
    // edits a name by then. What it is given must outlive the token (the main model retires it).
    static void begin(const platform::URL& from, const platform::URL& to, MainViewModel& mainModel,
                      RecentsModel& recents, RenameProgress& progress = RenameProgress::shared(),
                      SelectionHolder& selection = SelectionHolder::shared());
};

}  // namespace lumbra
