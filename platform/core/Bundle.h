#pragma once

#include "platform_core_export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class URL;

// The application bundle: its info dictionary and its resource folder.
//
// The main bundle's info dictionary holds "CFBundleIdentifier" ("com.qendro.Lumbra"),
// "CFBundleName" ("Lumbra"), "CFBundleShortVersionString" (the project version),
// "CFBundleVersion" (the build number) and, when the build sets LUMBRA_FEED_URL, "SUFeedURL".
//
// Its resource folder is the first existing folder of: $LUMBRA_RESOURCES, <exe dir>/../share/lumbra
// (an install), <source tree>/app/resources (a build tree). A missing resource folder is logged
// as an error and every lookup then finds nothing.
class PLATFORM_CORE_EXPORT Bundle {
public:
    using InfoValue = std::variant<std::string, std::int64_t, bool>;
    using InfoDictionary = std::map<std::string, InfoValue>;

    // The running application's bundle. Its resource folder is looked up on every call, so a
    // changed LUMBRA_RESOURCES takes effect.
    static const Bundle& main();

    // A bundle with the given info dictionary (absent: the bundle has none) whose resource folder
    // is the first existing folder among the candidates.
    Bundle(std::optional<InfoDictionary> info, std::vector<std::string> resourceFolderCandidates);
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const std::optional<InfoDictionary>& infoDictionary() const { return info_; }
    std::optional<InfoValue> infoValue(const std::string& key) const;
    // The value when it is text; absent when missing or of another kind.
    std::optional<std::string> infoString(const std::string& key) const;

    std::optional<std::string> bundleIdentifier() const { return infoString("CFBundleIdentifier"); }
    std::optional<std::string> name() const { return infoString("CFBundleName"); }
    std::optional<std::string> shortVersion() const { return infoString("CFBundleShortVersionString"); }
    std::optional<std::string> buildVersion() const { return infoString("CFBundleVersion"); }

    // The resource folder, absent (and logged once) when none of the candidates exists.
    std::optional<std::string> resourcePath() const;
    // The path of an existing resource "<subdirectory>/<name>.<extension>" in the resource folder
    // (no "." when the extension is empty). Names with "/", and subdirectories that are absolute
    // or hold "." or ".." components, find nothing: they could leave the resource folder.
    std::optional<std::string> path(const std::string& forResource, const std::string& withExtension = {},
                                     const std::string& subdirectory = {}) const;

    // The same as file URLs (include "platform/core/URL.h" to use them).
    std::optional<URL> resourceURL() const;
    std::optional<URL> url(const std::string& forResource, const std::string& withExtension = {},
                           const std::string& subdirectory = {}) const;

    // The resource folder candidates in the order they are tried.
    std::vector<std::string> resourceFolderCandidates() const;

private:
    struct MainTag {};
    explicit Bundle(MainTag);

    std::optional<InfoDictionary> info_;
    std::vector<std::string> candidates_;
    bool isMain_ = false;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
