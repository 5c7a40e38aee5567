#pragma once

// The record of one item a drop copied or moved, which its undo reverses: where it was, where it
// is now, how it got there, and the identity of what the drop left at the destination (so an undo
// never touches an item that replaced it since).

#include "platform/core/URL.h"

#include <string>

namespace lumbra {

enum class FileOperationType { move, copy };

struct FileOperation {
    platform::URL sourceURL;
    platform::URL destinationURL;
    FileOperationType type = FileOperationType::copy;
    // FileOps identity of the item at destinationURL right after the operation (empty: unknown).
    std::string destinationIdentity;

    friend bool operator==(const FileOperation& a, const FileOperation& b) {
        return a.sourceURL == b.sourceURL && a.destinationURL == b.destinationURL && a.type == b.type;
    }
};

}  // namespace lumbra
