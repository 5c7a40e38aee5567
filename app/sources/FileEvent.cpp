#include "app/sources/FileEvent.h"

#include "app/model/ICloudPlaceholders.h"

#include <algorithm>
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

// `hiddenFrom`: where in the path hidden components start to count.
bool passes(const FileEvent& e, std::size_t hiddenFrom = 0) {
    const std::string_view path = e.path;
    if (endsWith(path, ".DS_Store") || endsWith(path, ".tmp")) return false;
    const auto name = lastComponent(path);
    if (name.find("-temp") != std::string_view::npos || name.find("-tmp") != std::string_view::npos) return false;
    if (path.find("/.", std::min(hiddenFrom, path.size())) != std::string_view::npos && !isICloudPlaceholderName(name))
        return false;
    return e.flags.intersects(FileEventFlags::interesting);
}

// The length of the longest root that holds `path` (the root itself counts), else 0.
std::size_t heldBy(std::string_view path, const std::vector<std::string>& roots) {
    std::size_t best = 0;
    for (std::string_view root : roots) {
        while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
        if (root.size() <= best || !path.starts_with(root)) continue;
        if (path.size() == root.size() || path[root.size()] == '/') best = root.size();
    }
    return best;
}

}  // namespace

void filterFileEvents(const std::vector<FileEvent>& events, const std::vector<std::string>& roots,
                      const std::function<void(std::vector<FileEvent>)>& then) {
    std::vector<FileEvent> kept;
    kept.reserve(events.size());
    for (const auto& e : events)
        if (passes(e, heldBy(e.path, roots))) kept.push_back(e);
    if (!kept.empty()) then(std::move(kept));
}

void filterFileEvents(const std::vector<FileEvent>& events, const std::function<void(std::vector<FileEvent>)>& then) {
    std::vector<FileEvent> kept;
    kept.reserve(events.size());
    for (const auto& e : events)
        if (passes(e)) kept.push_back(e);
    if (!kept.empty()) then(std::move(kept));
}

}  // namespace lumbra
