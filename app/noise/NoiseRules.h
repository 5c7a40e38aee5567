#pragma once

// The fixed text fragments of the noise rules, in one place, so the classifier and the watcher's
// live pre-filter test the same texts. Every macOS fragment stays; the Linux ones sit beside them.

#include <string>
#include <string_view>
#include <vector>

namespace lumbra {

struct NoiseConfig;

struct NoiseRules {
    // Rule 4: cache folders.
    static constexpr std::string_view cacheFragments[] = {"/Cache/",       "/Caches/",      "/CEF/",  "/GPUCache/",
                                                          "/ScriptCache/", "/ShaderCache/", "/.cache/", "/__pycache__/"};
    // Rule 6: build products. The first five are also the live pre-filter's build-product fragments.
    static constexpr std::string_view buildProductFragments[] = {"/DerivedData/", "/Build/Products/",
                                                                 "/Build/Intermediates", "/build/Products/",
                                                                 "/CMakeFiles/"};
    static constexpr std::string_view moreBuildFragments[] = {"/Index.noindex/", "/build/derived/", "/target/debug/",
                                                              "/target/release/", "/cmake-build-debug/"};
    static constexpr std::string_view buildBundleSuffixes[] = {".xcresult", ".egg-info"};
    // Rule 3: the trash of a mounted volume ("/.Trash-<uid>/").
    static constexpr std::string_view volumeTrashFragment = "/.Trash-";

    // The application unit a path belongs to when it lies in an applications folder: for the
    // macOS folders the path up to its first ".app"; for the Linux folders of `config` the path up
    // to the first component ending in ".desktop" or ".AppImage" (any case). None elsewhere.
    // Bundles outside the applications folders (say in Downloads) have no unit here.
    static bool applicationUnit(std::string_view path, const NoiseConfig& config, std::string_view& unit);
    // The same test over plain inputs, for the live pre-filter.
    static bool applicationUnit(std::string_view path, std::string_view home,
                                const std::vector<std::string>& applicationFolders, std::string_view& unit);

    static bool containsAny(std::string_view text, const std::string_view* begin, const std::string_view* end);
    template <std::size_t N>
    static bool containsAny(std::string_view text, const std::string_view (&list)[N]) {
        return containsAny(text, list, list + N);
    }
};

}  // namespace lumbra
