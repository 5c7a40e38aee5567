/*
 * Judges a typed name by a fixed order of checks, then follows a finished rename until its time is
 * up or another replaces it. The text is checked first, and the disk is asked only about a name
 * that passed. Names are handled as bytes with a strict UTF-8 decoder, because a name on disk need
 * not be valid text. The tracking shares one static token: the slot and the timer own it, the list
 * subscription only observes it, and retire() ends it.
 */
#include "app/viewmodel/RenameService.h"

#include "app/cache/RenameProgress.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/ItemID.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/files/EditedName.h"

#include <algorithm>
#include <cctype>

#include <sys/stat.h>

namespace lumbra {

namespace {

// Decodes one UTF-8 scalar at `i`; none for a malformed sequence (i is left past what was read).
std::optional<char32_t> nextScalar(const std::string& text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i++);
    if (c < 0x80) return c;
    int extra = 0;
    char32_t value = 0;
    if ((c & 0xE0) == 0xC0) extra = 1, value = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) extra = 2, value = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) extra = 3, value = c & 0x07;
    else return std::nullopt;
    // A byte that is no continuation is left unread, so the next call starts on it: after C3 41
    // fails, 41 still decodes as a letter. A good pair such as C3 A9 gives 3 << 6 | 0x29 = 0xE9.
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(i++) & 0x3F);
    }
    // The least value that needs `extra` further bytes. C0 AF would give 0x2F, below 0x80, and is
    // refused, so a slash cannot arrive in a longer form.
    const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (value < smallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return value;
}

bool isWhiteSpaceOrNewline(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Tab, the line breaks and 0x85 are white space as well: trimmed() cuts them at the ends, and
// verdict() refuses those left inside the name.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool isDirectory(const platform::URL& url) {
    struct stat st {};
    return ::stat(url.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool existsNoFollow(const platform::URL& url) {
    struct stat st {};
    return ::lstat(url.path().c_str(), &st) == 0;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

namespace RenameService {

std::string trimmed(const std::string& name) {
    // Scalar boundaries: leading and trailing white space is cut scalar by scalar; a malformed
    // byte stops the cut (the name is then refused as not UTF-8).
    std::size_t begin = 0;
    while (begin < name.size()) {
        std::size_t next = begin;
        auto c = nextScalar(name, next);
        if (!c || !isWhiteSpaceOrNewline(*c)) break;
        begin = next;
    }
    // `lastKept` stops after the last scalar that is not white space, so inner spaces stay: for "
    // a b " begin is 1 and lastKept 4, which gives "a b". White space alone gives an empty string.
    std::size_t end = begin, lastKept = begin;
    while (end < name.size()) {
        auto c = nextScalar(name, end);
        if (!c || !isWhiteSpaceOrNewline(*c)) lastKept = end;
    }
    return name.substr(begin, lastKept - begin);
}

bool isSameItem(const platform::URL& a, const platform::URL& b) {
    const auto first = ItemID::resourceIdentifier(a);
    const auto second = ItemID::resourceIdentifier(b);
    return first && second && *first == *second;
}

Verdict verdict(const platform::URL& url, const std::string& proposedName) {
    // The field as it was shown: a name with white space at its ends is no edit of it.
    const std::string current = url.lastPathComponent();
    if (proposedName == current) return Verdict::noChange();
    // The typed text is UTF-8; where the name is not, the parts the edit left alone keep its bytes.
    const platform::EditedName edited = platform::editedName(current, proposedName);
    const std::string name = trimmed(edited.bytes);
    if (name.empty() || name == current) return Verdict::noChange();
    if (name.find('/') != std::string::npos || name.find(':') != std::string::npos) return Verdict::invalidName();
    for (std::size_t i = 0; i < proposedName.size();)
        if (!nextScalar(proposedName, i)) return Verdict::invalidName();
    // Every byte that does not decode now is one the name already had.
    for (std::size_t i = 0; i < name.size();) {
        auto c = nextScalar(name, i);
        if (c && isControl(*c)) return Verdict::invalidName();
    }
    // Counted in bytes, not letters: 128 letters of two bytes each make 256 and are refused.
    if (name.size() > 255) return Verdict::invalidName();
    // "." and ".." name the folder and its parent, never a new name of the item.
    if (name == "." || name == "..") return Verdict::invalidName();

    const bool directory = isDirectory(url);
    const platform::URL destination = url.deletingLastPathComponent().appendingPathComponent(name, directory);
    if (existsNoFollow(destination) && !isSameItem(url, destination)) return Verdict::nameTaken(name);
    const bool dropsBytes = !edited.keepsUnreadableBytes;
    if (directory) return Verdict::rename(destination, std::nullopt, dropsBytes);
    const std::string oldExtension = url.pathExtension();
    const std::string newExtension = destination.pathExtension();
    // Going from a.JPG to a.jpg reports no change of extension; going from a to a.txt reports an
    // empty old one and txt.
    if (lowered(oldExtension) == lowered(newExtension)) return Verdict::rename(destination, std::nullopt, dropsBytes);
    return Verdict::rename(destination, ExtensionChange{oldExtension, newExtension}, dropsBytes);
}

}  // namespace RenameService

// ---- RenameSession.

std::shared_ptr<RenameSession::Token>& RenameSession::current() {
    static auto* token = new std::shared_ptr<Token>();
    return *token;
}

// The flag is set before anything else is called, so a nested call returns at once. The slot is
// emptied last, and only when it holds this token: one already replaced must not drop its
// successor.
void RenameSession::Token::retire() {
    if (retired) return;
    retired = true;
    subscription.cancel();
    if (progress) progress->finish(from, to);
    if (current().get() == this) current().reset();
}

void RenameSession::begin(const platform::URL& from, const platform::URL& to, MainViewModel& mainModel,
                          RecentsModel& recents, RenameProgress& progress, SelectionHolder& selection) {
    // The copy keeps the old token alive while retire() empties the slot.
    if (auto previous = current()) previous->retire();
    auto token = std::make_shared<Token>();
    token->from = from;
    token->to = to;
    token->progress = &progress;
    token->userChoicesAtBegin = selection.userChoices;
    current() = token;
    const std::string target = to.standardizedFileURL().path();
    std::weak_ptr<Token> weak = token;
    // The closure holds the token weakly because the token owns the subscription, and a strong
    // hold would make a cycle. The first list delivered is skipped.
    token->subscription = recents.recentsDisplayedPublished.publisher().dropFirst().sink(
        [weak, target, &mainModel, &selection](const std::vector<platform::URL>& list) {
            auto token = weak.lock();
            if (!token || token->retired) return;
            // A file the person selected since stays selected.
            if (selection.userChoices == token->userChoicesAtBegin)
                mainModel.lbAction.send(LBCAction::RevealItem(token->to));
            // Finding the item ends the progress but not the tracking, so finish() can be called
            // again by later lists and by retire().
            for (const auto& url : list)
                if (url.standardizedFileURL().path() == target) {
                    token->progress->finish(token->from, token->to);
                    break;
                }
        });
    // This closure keeps the token alive for the whole delay, even after a newer rename replaced
    // it; the retired test then stops it from moving the focus or touching `selection`.
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(trackingSeconds), [token, &selection] {
        if (token->retired) return;
        if (!selection.renamingURL.get()) MainViewModel::focusCollectionView();
        token->retire();
    });
}

}  // namespace lumbra
