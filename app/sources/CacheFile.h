#pragma once

// Reading and writing the list caches' JSON files in $XDG_DATA_HOME/Lumbra/ (internal to the
// sources). Writes are atomic (temporary file, fsync, rename) with mode 0600 in a 0700 folder. A
// file that is larger than 64 MiB or does not decode is moved aside as "<name>.corrupt-<time>",
// logged, and read as absent; a missing file reads as absent without a word. A decode stopped on
// the way (the process is ending) reads as absent too, and leaves the file as it is.

#include "platform/core/JSONCoding.h"

#include <cstddef>
#include <functional>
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

// What a decode gave: the value, or none (missing, unreadable, set aside as corrupt, or `stopped`).
template <class T>
struct Decoded {
    std::optional<T> value;
    // The decode was stopped before it ended: says nothing about the file, which stays in place.
    bool stopped = false;
};

// Reads and decodes the file, asking `stopWhen` (when set) as it goes: a decode it stops is never
// taken for a corrupt file.
template <class T>
Decoded<T> decode(const std::string& path, const char* title, const std::function<bool()>& stopWhen = nullptr) {
    auto text = read(path, title);
    if (!text) return {};
    platform::JSONDecodingOptions options;
    options.stopWhen = stopWhen;
    auto value = platform::decodeJSON<T>(*text, options);
    if (!value) {
        if (platform::isJSONStopped(value.error())) return {std::nullopt, true};
        setAsideCorrupt(path, title, value.error().localizedDescription());
        return {};
    }
    return {std::move(value).value(), false};
}

// Removes the paths that are not UTF-8 (JSON text cannot hold them) and logs their count.
std::vector<std::string> keepUTF8(std::vector<std::string> paths, const char* title);

}  // namespace lumbra::cachefile
