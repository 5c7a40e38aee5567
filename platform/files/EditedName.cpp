#include "platform/files/EditedName.h"

#include "platform/files/DisplayName.h"

#include <glib.h>

#include <vector>

namespace platform {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// One piece of the name: a byte of valid UTF-8 (shown as itself) or a byte that does not decode
// (shown as U+FFFD). A valid run shows exactly its own bytes, so matching it byte by byte stays on
// character boundaries wherever it meets an undecodable byte.
struct Piece {
    std::string_view own;
    std::string_view shown;
    bool unreadable = false;
};

std::vector<Piece> piecesOf(std::string_view bytes) {
    std::vector<Piece> pieces;
    pieces.reserve(bytes.size());
    while (!bytes.empty()) {
        const gchar* end = nullptr;
        g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), &end);
        const std::size_t valid = static_cast<std::size_t>(end - bytes.data());
        for (std::size_t i = 0; i < valid; ++i) pieces.push_back({bytes.substr(i, 1), bytes.substr(i, 1), false});
        if (valid == bytes.size()) break;
        pieces.push_back({bytes.substr(valid, 1), replacement, true});
        bytes.remove_prefix(valid + 1);
    }
    return pieces;
}

}  // namespace

EditedName editedName(std::string_view ownBytes, std::string_view editedText) {
    if (editedText == ownBytes) return {std::string(ownBytes), true};
    const std::vector<Piece> pieces = piecesOf(ownBytes);
    bool anyUnreadable = false;
    for (const Piece& piece : pieces) anyUnreadable = anyUnreadable || piece.unreadable;
    if (!anyUnreadable) return {std::string(editedText), true};

    // The common head, then the common tail of what is left on both sides.
    std::size_t head = 0, from = 0;
    while (head < pieces.size() && editedText.substr(from).starts_with(pieces[head].shown)) from += pieces[head++].shown.size();
    std::size_t tail = pieces.size(), to = editedText.size();
    while (tail > head && to - from >= pieces[tail - 1].shown.size() &&
           editedText.substr(from, to - from).ends_with(pieces[tail - 1].shown))
        to -= pieces[--tail].shown.size();

    const std::string_view middle = editedText.substr(from, to - from);
    bool keeps = middle.find(replacement) == std::string_view::npos;
    for (std::size_t i = head; i < tail; ++i) keeps = keeps && !pieces[i].unreadable;

    std::string bytes;
    bytes.reserve(ownBytes.size() + middle.size());
    for (std::size_t i = 0; i < head; ++i) bytes += pieces[i].own;
    bytes += middle;
    for (std::size_t i = tail; i < pieces.size(); ++i) bytes += pieces[i].own;
    // A kept byte that would join the bytes beside it into another character ("\xE9" before
    // "\x80\x80" once what stood between them is deleted) would give a name the field never
    // showed: the edited text is taken as it is instead.
    if (editableName(bytes) != editedText) return {std::string(editedText), false};
    return {std::move(bytes), keeps};
}

}  // namespace platform
