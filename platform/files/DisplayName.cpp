#include "platform/files/DisplayName.h"

#include <glib.h>

namespace platform {

std::string displayName(std::string_view bytes) {
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::string(bytes);
    // GLib wants the name to end with a NUL; a name on disk never holds one.
    const std::string name(bytes.substr(0, bytes.find('\0')));
    gchar* shown = g_filename_display_name(name.c_str());
    std::string out = shown ? shown : std::string();
    g_free(shown);
    // The file manager marks a name whose bytes it had to replace, in GLib's own words.
    if (out.find("\xEF\xBF\xBD") != std::string::npos) out += g_dgettext("glib20", " (invalid encoding)");
    return out;
}

std::string editableName(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const gchar* end = nullptr;
        g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), &end);
        const std::size_t valid = static_cast<std::size_t>(end - bytes.data());
        out.append(bytes.substr(0, valid));
        if (valid == bytes.size()) break;
        out += "\xEF\xBF\xBD";  // one per byte, as GLib replaces them
        bytes.remove_prefix(valid + 1);
    }
    return out;
}

}  // namespace platform
