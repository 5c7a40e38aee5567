#pragma once

// The recent items the view-model and main-window benchmarks run on: the first `count` items (files
// and folders, in name order) of a tree made by bench/gen-tree in a temporary folder, or of the tree
// named by LUMBRA_BENCH_TREE, and the list state filled with them. Also the percentile the
// benchmarks report.

#include "app/pipeline/RecentsStore.h"
#include "app/viewmodel/SearchResultKinds.h"

#include "platform/core/URL.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// The tree's folder; generates one under `scratch` (56,000 files in 5,600 folders) unless
// LUMBRA_BENCH_TREE names one. Empty when generating failed.
inline std::string recentItemsTree(const std::string& scratch) {
    if (const char* given = std::getenv("LUMBRA_BENCH_TREE")) return given;
    const std::string tree = scratch + "/tree";
    const std::string command =
        "python3 '" LUMBRA_SOURCE_DIR "/bench/gen-tree' '" + tree + "' --files 56000 --folders 5600 >/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bench: bench/gen-tree failed\n");
        return {};
    }
    return tree;
}

inline std::vector<platform::URL> recentItems(const std::string& tree, std::size_t count) {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator(); ++it)
        paths.push_back(it->path());
    std::sort(paths.begin(), paths.end());
    std::vector<platform::URL> items;
    for (const auto& p : paths) {
        if (items.size() == count) break;
        items.push_back(platform::URL::fileURLWithPath(p.string(), fs::is_directory(p)));
    }
    return items;
}

// Puts the items (newest first) in the list state as all recents, with the list of every kind; the
// kind tests warm the tile data cache's file kinds for every item.
inline void fillListState(lumbra::RecentsStore& store, const std::vector<platform::URL>& items) {
    using lumbra::FileFilterMode;
    store.apply(lumbra::RecentsStore::SetAll{items});
    auto& state = store.mutableState();
    for (auto mode : {FileFilterMode::images, FileFilterMode::documents, FileFilterMode::video, FileFilterMode::audio,
                      FileFilterMode::folders, FileFilterMode::archives}) {
        state.categories[mode] = lumbra::filterSearchResults(items, mode);
        state.freshGeneration[mode] = state.generation;
    }
}

// The p-th percentile (0...1) of the samples, nearest rank.
inline double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<std::size_t>(p * double(samples.size() - 1) + 0.5);
    return samples[std::min(at, samples.size() - 1)];
}

}  // namespace bench
