#include "app/sources/FileEvent.h"

#include "app/model/ICloudPlaceholders.h"
#include "app/model/PlacePaths.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace lumbra {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The folder part of a path (everything before its last "/"), trailing "/" ignored.
std::string_view folderOf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// `hiddenFrom`: where in the path hidden components start to count.
bool passes(const FileEvent& e, std::size_t hiddenFrom) {
    const std::string_view path = e.path;
    if (endsWith(path, ".DS_Store") || endsWith(path, ".tmp")) return false;
    const auto name = lastComponent(path);
    if (name.find("-temp") != std::string_view::npos || name.find("-tmp") != std::string_view::npos) return false;
    if (path.find("/.", std::min(hiddenFrom, path.size())) != std::string_view::npos && !isICloudPlaceholderName(name))
        return false;
    return e.flags.intersects(FileEventFlags::interesting);
}

// Qt's save file: the document's name, a dot and six letters or digits ("notes.txt.a1B2c3").
bool isOwnNameWithRandomSuffix(std::string_view temporary, std::string_view name) {
    if (temporary.size() != name.size() + 7 || !temporary.starts_with(name) || temporary[name.size()] != '.')
        return false;
    return std::all_of(temporary.begin() + static_cast<std::ptrdiff_t>(name.size()) + 1, temporary.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Rename pairs first, as the classifier pairs them (adjacent rename events with one non-zero
// cookie): an atomic save keeps both halves when its document passes, so the save arrives as the
// rename it is; every other event, and each half of any other pair, is judged alone.
template <class HiddenFrom>
void filterWith(const std::vector<FileEvent>& events, HiddenFrom hiddenFrom,
                const std::function<void(std::vector<FileEvent>)>& then) {
    std::vector<char> keep(events.size(), 0);
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t waiting = none;  // a rename event whose other half may come next
    for (std::size_t i = 0; i < events.size(); ++i) {
        const FileEvent& e = events[i];
        if (!e.flags.contains(FileEventFlags::itemRenamed)) continue;
        if (waiting != none && e.renameCookie != 0 && events[waiting].renameCookie == e.renameCookie) {
            if (isAtomicSave(events[waiting].path, e.path) && passes(e, hiddenFrom(e))) keep[waiting] = keep[i] = 1;
            waiting = none;
        } else {
            waiting = i;
        }
    }
    std::vector<FileEvent> kept;
    kept.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        if (keep[i] || passes(events[i], hiddenFrom(events[i]))) kept.push_back(events[i]);
    if (!kept.empty()) then(std::move(kept));
}

}  // namespace

bool isSaveTemporaryName(std::string_view name) {
    if (name.starts_with('.')) return !isICloudPlaceholderName(name);
    return name.find(".tmp") != std::string_view::npos || name.find("-tmp") != std::string_view::npos ||
           name.find("-temp") != std::string_view::npos || name.starts_with('~') || name.ends_with(".swp") ||
           name.ends_with(".swx");
}

bool isAtomicSave(std::string_view from, std::string_view to) {
    if (from == to || folderOf(from) != folderOf(to)) return false;
    const auto temporary = lastComponent(from);
    return isSaveTemporaryName(temporary) || isOwnNameWithRandomSuffix(temporary, lastComponent(to));
}

void filterFileEvents(const std::vector<FileEvent>& events, const std::vector<std::string>& roots,
                      const std::function<void(std::vector<FileEvent>)>& then) {
    filterWith(events, [&](const FileEvent& e) { return longestRootHolding(e.path, roots); }, then);
}

void filterFileEvents(const std::vector<FileEvent>& events, const std::function<void(std::vector<FileEvent>)>& then) {
    filterWith(events, [](const FileEvent&) { return std::size_t(0); }, then);
}

}  // namespace lumbra
