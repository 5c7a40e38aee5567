#include "app/viewmodel/SearchResultKinds.h"

#include "app/base/Config.h"
#include "app/model/LBCollectionCache.h"

#include "platform/files/UTType.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>

namespace lumbra {

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool listed(const std::vector<std::string>& table, const std::string& extension) {
    return std::find(table.begin(), table.end(), lowercased(extension)) != table.end();
}

// Whether the extension's type conforms to the kind's types; an empty extension gives no type.
bool extensionConforms(const std::string& extension, FileFilterMode mode) {
    const auto type = platform::UTType::fromFilenameExtension(extension, platform::UTType::data());
    if (!type) return false;
    switch (mode) {
    case FileFilterMode::images: return type->conforms(platform::UTType::image());
    case FileFilterMode::video: return type->conforms(platform::UTType::movie()) || type->conforms(platform::UTType::video());
    case FileFilterMode::audio: return type->conforms(platform::UTType::audio());
    default: return false;
    }
}

}  // namespace

std::vector<platform::URL> filterSearchResults(const std::vector<platform::URL>& results, FileFilterMode mode,
                                               std::size_t limit, LBCollectionCache& tileCache) {
    if (mode == FileFilterMode::allRecents)
        return std::vector<platform::URL>(results.begin(), results.begin() + static_cast<long>(std::min(limit, results.size())));
    const auto isDirectory = [&tileCache](const platform::URL& url) {
        std::lock_guard hold(tileCache.lock());
        return tileCache.fileTypeInfo(url).isDirectory;
    };
    // One answer per extension (as written) for the whole list.
    std::unordered_map<std::string, bool> answers;
    const auto byExtension = [&](const std::string& extension) {
        auto [it, inserted] = answers.try_emplace(extension, false);
        if (inserted) {
            switch (mode) {
            case FileFilterMode::documents: it->second = listed(Config::documentExtensions(), extension); break;
            case FileFilterMode::archives: it->second = listed(Config::archiveExtensions(), extension); break;
            default: it->second = extensionConforms(extension, mode); break;
            }
        }
        return it->second;
    };

    std::vector<platform::URL> kept;
    for (const auto& url : results) {
        if (kept.size() >= limit) break;
        bool keep = false;
        switch (mode) {
        case FileFilterMode::folders: keep = isDirectory(url); break;
        case FileFilterMode::archives: keep = byExtension(url.pathExtension()); break;
        default: keep = byExtension(url.pathExtension()) && !isDirectory(url); break;
        }
        if (keep) kept.push_back(url);
    }
    return kept;
}

}  // namespace lumbra
