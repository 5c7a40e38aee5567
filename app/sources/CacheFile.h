#pragma once

// Reading and writing the list caches' JSON files in $XDG_DATA_HOME/Lumbra/ (internal to the
// sources). Writes are atomic (temporary file, fsync, rename) with mode 0600 in a 0700 folder. A
// file that is larger than 64 MiB or does not decode is moved aside as "<name>.corrupt-<time>",
// logged, and read as absent; a missing file reads as absent without a word.

#include "platform/core/JSONCoding.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace lumbra::cachefile {

inline constexpr std::size_t maxBytes = 64u << 20;

// "$XDG_DATA_HOME/Lumbra", made (0700) when missing.
std::string folder();

// The file's text, or none (missing, unreadable or oversized; an oversized one is moved aside).
std::optional<std::string> read(const std::string& path, const char* title);
// Moves an undecodable file aside and logs it.
void setAsideCorrupt(const std::string& path, const char* title, const std::string& why);
// Writes atomically; false (logged) on failure.
bool write(const std::string& path, const std::string& text, const char* title);

template <class T>
std::optional<T> decode(const std::string& path, const char* title) {
    auto text = read(path, title);
    if (!text) return std::nullopt;
    auto value = platform::decodeJSON<T>(*text);
    if (!value) {
        setAsideCorrupt(path, title, value.error().localizedDescription());
        return std::nullopt;
    }
    return std::move(value).value();
}

// Removes the paths that are not UTF-8 (JSON text cannot hold them) and logs their count.
std::vector<std::string> keepUTF8(std::vector<std::string> paths, const char* title);

}  // namespace lumbra::cachefile
