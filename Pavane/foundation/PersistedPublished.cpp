/*
 * Converts URLs, colours and text lists to and from the forms kept in the user defaults, and holds
 * the subscriptions that write them, one per key.
 */
#include "Pavane/foundation/PersistedPublished.h"

#include <map>

namespace pavane {

std::string rawValue(const platform::URL& url) { return url.path(); }

platform::URL urlFromRawValue(std::string_view path) { return platform::URL::fileURLWithPath(path); }

namespace persisted_detail {

void replaceSubscription(const std::string& key, platform::AnyCancellable subscription) {
    // Lives for the whole process, like the standard defaults the subscriptions write to.
    static auto* table = new std::map<std::string, platform::AnyCancellable>();
    (*table)[key] = std::move(subscription);
}

// Text that is not a colour gives nullopt, as does a value of another kind, and initialValue()
// then uses the property's default.
std::optional<Color> colorFromStored(const platform::DefaultsValue& stored) {
    auto text = stored.getIf<std::string>();
    if (!text) return std::nullopt;
    auto color = colorFromHexString(QString::fromStdString(*text), 1.0);
    if (!color) return std::nullopt;
    return Color::fromQColor(*color);
}

std::string colorToStored(const Color& color) { return hexString(color).toStdString(); }

std::vector<std::string> splitPieces(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // For "a||b|" start goes 0, 2, 3, 5: "a" and "b" are kept, and the empty pieces at 2 and 5
    // fail end > start.
    while (start <= text.size()) {
        size_t end = text.find('|', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string joinPieces(const std::vector<std::string>& pieces) {
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // The separator goes before each piece but the first, so an empty list gives an empty
        // text.
        if (i) out += '|';
        out += pieces[i];
    }
    return out;
}

}  // namespace persisted_detail

}  // namespace pavane
