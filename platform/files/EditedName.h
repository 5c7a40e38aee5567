#pragma once

// A name's new bytes after its editable text (editableName(), one U+FFFD per byte that does not
// decode) was edited. A name in UTF-8 simply becomes the edited text. A name that is not keeps its
// own bytes where the edit left the text alone: the longest common head and tail of the shown and
// the edited text, whole characters at a time, map back to the name's bytes, so an undecodable byte
// there survives; only the changed middle is taken from the edited text.
//
//   auto edited = platform::editedName("caf\xE9 L1.txt", "caf\uFFFD L1 2.txt");
//   // edited.bytes == "caf\xE9 L1 2.txt", edited.keepsUnreadableBytes == true
//
// keepsUnreadableBytes is false where the bytes cannot be kept, and the new name is then not what
// the field showed, byte for byte: the changed middle covered an undecodable byte (replaced or
// deleted it), or holds a U+FFFD of its own (which becomes that character itself), or the kept bytes
// would decode differently beside the new text (the edited text is then taken as it is). A caller
// says what the name will become before renaming in that case.
//
// Threads: any. Cost: linear in the lengths of the two texts.

#include "platform_files_export.h"

#include <string>
#include <string_view>

namespace platform {

struct EditedName {
    std::string bytes;
    bool keepsUnreadableBytes = true;
    friend bool operator==(const EditedName&, const EditedName&) = default;
};

// `ownBytes`: the name as the file system has it; `editedText`: the edited field's text (UTF-8).
// Text that is exactly the own bytes is no edit: they come back as they are.
PLATFORM_FILES_EXPORT EditedName editedName(std::string_view ownBytes, std::string_view editedText);

}  // namespace platform
