/*
 * Narrows a list of URLs to one kind in a single pass that keeps the order and stops at the limit.
 * Documents and archives are looked up in configured extension tables, while images, video and
 * audio are decided by the type behind the extension. Answers are remembered for one call only;
 * the tile cache is the state shared with other threads, and it is locked anew for each folder
 * question.
 */
#include "app/viewmodel/SearchResultKinds.h"

#include "app/base/Config.h"
#include "app/model/LBCollectionCache.h"
#include "app/model/NoiseText.h"
#include "app/noise/SortKey.h"

#include "platform/files/UTType.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumbra {

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Only the extension is lowered, so the table's entries must be in lower case: PDF finds pdf, but
// nothing would find an entry PDF.
bool listed(const std::vector<std::string>& table, std::string_view extension) {
    return std::find(table.begin(), table.end(), lowercased(std::string(extension))) != table.end();
}

// Whether the extension's type conforms to the kind's types; an empty extension gives no type.
bool extensionConforms(std::string_view extension, FileFilterMode mode) {
    const auto type = platform::UTType::fromFilenameExtension(std::string(extension), platform::UTType::data());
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
        return tileCache.isDirectory(url, url.path());
    };
    // One answer per extension (as written) for the whole list, asked by the extension's text in
    // the URL: a list of 50,000 hits makes no string per item to be filtered.
    std::unordered_map<std::string, bool, SortKey::KeyHash, std::equal_to<>> answers;
    // Declared outside the lambda because `extension` may be a view into it, and must stay
    // readable until the answer is stored.
    std::string spelled;
    const auto byExtension = [&](const platform::URL& url) {
        const std::string_view path = url.filePath();
        std::string_view extension;
        if (!path.empty() && path.back() != '/') {
            extension = noise::extensionOfName(noise::lastComponent(path));
        } else {
            spelled = url.pathExtension();
            extension = spelled;
        }
        // The lookup takes the view itself; a string is made only when an extension is first seen,
        // as the map must own its key.
        if (auto it = answers.find(extension); it != answers.end()) return it->second;
        bool answer = false;
        switch (mode) {
        case FileFilterMode::documents: answer = listed(Config::documentExtensions(), extension); break;
        case FileFilterMode::archives: answer = listed(Config::archiveExtensions(), extension); break;
        default: answer = extensionConforms(extension, mode); break;
        }
        answers.emplace(std::string(extension), answer);
        return answer;
    };

    std::vector<platform::URL> kept;
    for (const auto& url : results) {
        // Tested before the item, so a limit of 0 keeps nothing and asks nothing.
        if (kept.size() >= limit) break;
        bool keep = false;
        switch (mode) {
        case FileFilterMode::folders: keep = isDirectory(url); break;
        case FileFilterMode::archives: keep = byExtension(url); break;
        // A folder named Trip.jpg passes the extension test for images and is dropped here, while
        // archives skip the folder test. The extension goes first, so the cache is locked only for
        // items that match.
        default: keep = byExtension(url) && !isDirectory(url); break;
        }
        if (keep) kept.push_back(url);
    }
    return kept;
}

}  // namespace lumbra
