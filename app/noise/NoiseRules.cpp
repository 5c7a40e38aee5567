/*
 * Looks for fixed fragments in a path and cuts a path down to the application it belongs to, by
 * text alone. The overload taking a config only forwards its home and folders, so both forms give
 * the same answer. The macOS form is tried first, then the Linux folders in list order. `unit` is
 * written only on a hit; it is a view into the text of `path` and must not outlive it.
 */
#include "app/noise/NoiseRules.h"

#include "app/noise/NoiseConfig.h"

namespace lumbra {

namespace {

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    text = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char a = text[i], b = suffix[i];
        if (a >= 'A' && a <= 'Z') a = char(a + 32);
        if (b >= 'A' && b <= 'Z') b = char(b + 32);
        if (a != b) return false;
    }
    return true;
}

}  // namespace

bool NoiseRules::containsAny(std::string_view text, const std::string_view* begin, const std::string_view* end) {
    for (auto* it = begin; it != end; ++it)
        if (text.find(*it) != std::string_view::npos) return true;
    return false;
}

bool NoiseRules::applicationUnit(std::string_view path, std::string_view home,
                                 const std::vector<std::string>& applicationFolders, std::string_view& unit) {
    // macOS: "/Applications/…" or home + "/Applications" (no separator, as the design has it).
    if ((path.starts_with("/Applications/") ||
         (!home.empty() && path.starts_with(home) && path.substr(home.size()).starts_with("/Applications"))) &&
        path.find(".app") != std::string_view::npos) {
        // For "/Applications/Foo.app/Contents/x" the unit is "/Applications/Foo.app"; the 4 is the
        // length of ".app".
        unit = path.substr(0, path.find(".app") + 4);
        return true;
    }
    for (const auto& folder : applicationFolders) {
        if (folder.empty() || folder == "/") continue;
        // The slash test keeps "/opt/apps2/x" out of the folder "/opt/apps", and the size test
        // runs first so that the index stays in range.
        if (path.size() <= folder.size() + 1 || !path.starts_with(folder) || path[folder.size()] != '/') continue;
        // The first component below the folder (at any depth) that names a desktop entry or an AppImage.
        std::size_t start = folder.size() + 1;
        while (start <= path.size()) {
            auto slash = path.find('/', start);
            const auto end = slash == std::string_view::npos ? path.size() : slash;
            const auto component = path.substr(start, end - start);
            if (endsWithNoCase(component, ".desktop") || endsWithNoCase(component, ".appimage")) {
                unit = path.substr(0, end);
                return true;
            }
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
    }
    return false;
}

bool NoiseRules::applicationUnit(std::string_view path, const NoiseConfig& config, std::string_view& unit) {
    return applicationUnit(path, config.userHomePath, config.applicationFolders, unit);
}

}  // namespace lumbra
