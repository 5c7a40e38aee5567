// The kind filters of the list's modes.

#include "app/noise/RecentsFilter.h"

#include "app/model/LBCollectionCache.h"
#include "app/noise/AllRecentsCleaner.h"
#include "app/model/ExtensionTables.h"
#include "app/model/NoiseText.h"
#include "app/base/Config.h"

#include "Divodizara/core/Strings.h"
#include "platform/files/UTType.h"

#include <algorithm>

namespace lumbra {

using platform::URL;
using platform::UTType;

namespace {

// Cuts a list of URLs down to one kind, keeping the input order. Calls without a cache pass the
// process's own on to the cache overloads; those read the type of each URL in one request, and the
// overloads over ready types then make the choice. Images, video and audio are chosen by type,
// documents by extension plus the directory flag, folders by flags alone. Archives go by extension
// and bypass the types altogether. Video takes one more step, which folds disc structures in the
// filtered list.
struct TypeInfo {
    bool isDirectory = false;
    bool isPackage = false;
    std::optional<UTType> type;
};

TypeInfo typeInfo(const LBCollectionCache::FileTypeInfo& info) {
    // An empty identifier leaves the type unset; the two flags still hold, so folders and
    // documents can be recognised without a type.
    return {info.isDirectory, info.isPackage,
            info.mimeType.empty() ? std::nullopt : UTType::fromIdentifier(info.mimeType)};
}

// False for an item without a type. A negated test therefore lets such an item through, so it
// needs a positive test beside it, as in filterVideo.
bool isOfType(const TypeInfo& info, const UTType& type) { return info.type && info.type->isSubtype(type); }

template <class Pred>
std::vector<URL> keep(const std::vector<URL>& urls, Pred&& pred) {
    std::vector<URL> out;
    for (const auto& url : urls)
        if (pred(url)) out.push_back(url);
    return out;
}

// The URLs whose (URL, type) pair `pred` accepts; `types` runs beside `urls`.
template <class Pred>
std::vector<URL> keepTyped(const std::vector<URL>& urls, const RecentsFilter::FileTypes& types, Pred&& pred) {
    std::vector<URL> out;
    // The shorter list sets the bound, so no index runs past either one. URLs beyond the last type
    // are dropped untested: five URLs with three types give at most three results.
    const size_t count = std::min(urls.size(), types.size());
    for (size_t i = 0; i < count; ++i)
        if (pred(urls[i], typeInfo(types[i]))) out.push_back(urls[i]);
    return out;
}

// The match is exact, case included, so callers pass an extension already lowercased.
bool inList(const std::vector<std::string>& list, const std::string& ext) {
    return std::find(list.begin(), list.end(), ext) != list.end();
}

}  // namespace

std::vector<URL> RecentsFilter::filterImages(const std::vector<URL>& urls, const FileTypes& types) {
    return keepTyped(urls, types, [](const URL& url, const TypeInfo& info) {
        // The suffix test comes last, so only files typed as images pay for the lowercased copy of
        // the path.
        return !info.isDirectory && isOfType(info, UTType::image()) &&
               !divodizara::hasSuffix(noise::lowercased(url.path()), ExtensionTables::imageExcludedSuffixes());
    });
}

std::vector<URL> RecentsFilter::filterDocuments(const std::vector<URL>& urls, const FileTypes& types) {
    return keepTyped(urls, types, [](const URL& url, const TypeInfo& info) {
        // The flag keeps out a folder whose name merely ends in a document extension.
        return !info.isDirectory && inList(Config::documentExtensions(), noise::lowerExtension(url.path()));
    });
}

std::vector<URL> RecentsFilter::filterVideo(const std::vector<URL>& urls, const FileTypes& types) {
    auto out = keepTyped(urls, types, [](const URL&, const TypeInfo& info) {
        // Audio types are themselves audiovisual content, so without the last test every sound
        // file would also be listed as video.
        return !info.isDirectory && !isOfType(info, UTType::image()) && isOfType(info, UTType::audiovisualContent()) &&
               !isOfType(info, UTType::audio());
    });
    // Runs on the filtered list, in place, so only items that passed the type test take part in
    // the folding.
    collapseDiscStructures(out);
    return out;
}

std::vector<URL> RecentsFilter::filterAudio(const std::vector<URL>& urls, const FileTypes& types) {
    return keepTyped(urls, types,
                     [](const URL&, const TypeInfo& info) { return !info.isDirectory && isOfType(info, UTType::audio()); });
}

std::vector<URL> RecentsFilter::filterFolders(const std::vector<URL>& urls, const FileTypes& types) {
    // A package is a directory too; the second flag keeps it from being listed as a plain folder.
    return keepTyped(urls, types,
                     [](const URL&, const TypeInfo& info) { return info.isDirectory && !info.isPackage; });
}

std::vector<URL> RecentsFilter::filterImages(const std::vector<URL>& urls, LBCollectionCache& tileCache) {
    return filterImages(urls, tileCache.fileTypeInfoList(urls));
}

std::vector<URL> RecentsFilter::filterDocuments(const std::vector<URL>& urls, LBCollectionCache& tileCache) {
    return filterDocuments(urls, tileCache.fileTypeInfoList(urls));
}

std::vector<URL> RecentsFilter::filterVideo(const std::vector<URL>& urls, LBCollectionCache& tileCache) {
    return filterVideo(urls, tileCache.fileTypeInfoList(urls));
}

std::vector<URL> RecentsFilter::filterAudio(const std::vector<URL>& urls, LBCollectionCache& tileCache) {
    return filterAudio(urls, tileCache.fileTypeInfoList(urls));
}

std::vector<URL> RecentsFilter::filterFolders(const std::vector<URL>& urls, LBCollectionCache& tileCache) {
    return filterFolders(urls, tileCache.fileTypeInfoList(urls));
}

std::vector<URL> RecentsFilter::filterArchives(const std::vector<URL>& urls, LBCollectionCache&) {
    // No type is read here, so the cache goes unused and a directory with an archive extension is
    // kept as well.
    return keep(urls, [](const URL& url) { return inList(Config::archiveExtensions(), noise::lowerExtension(url.path())); });
}

std::vector<URL> RecentsFilter::filterImages(const std::vector<URL>& urls) {
    return filterImages(urls, LBCollectionCache::shared());
}

std::vector<URL> RecentsFilter::filterDocuments(const std::vector<URL>& urls) {
    return filterDocuments(urls, LBCollectionCache::shared());
}

std::vector<URL> RecentsFilter::filterVideo(const std::vector<URL>& urls) {
    return filterVideo(urls, LBCollectionCache::shared());
}

std::vector<URL> RecentsFilter::filterAudio(const std::vector<URL>& urls) {
    return filterAudio(urls, LBCollectionCache::shared());
}

std::vector<URL> RecentsFilter::filterFolders(const std::vector<URL>& urls) {
    return filterFolders(urls, LBCollectionCache::shared());
}

std::vector<URL> RecentsFilter::filterArchives(const std::vector<URL>& urls) {
    return filterArchives(urls, LBCollectionCache::shared());
}

}  // namespace lumbra
