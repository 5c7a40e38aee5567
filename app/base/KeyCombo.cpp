/*
 * Turns a shortcut into its stored JSON text and into the words shown or spoken for it. Both
 * readable forms build the same word list, held modifiers first and then the key, and differ only
 * in the separator.
 */
#include "app/base/KeyCombo.h"

#include "platform/core/JSONCoding.h"

#include <utility>

namespace lumbra {

platform::Result<std::string> KeyCombo::storedJSON() const {
    platform::JSON object = platform::JSON::object();
    // Must stay false: decode() refuses a text where this member is true.
    object["doubledModifiers"] = false;
    object["keyCode"] = keyCode;
    object["modifiers"] = carbonModifiers;
    platform::JSONEncodingOptions options;
    options.prettyPrinted = true;
    options.sortedKeys = true;
    return platform::writeJSON(object, options);
}

std::vector<std::string> KeyCombo::modifierNames(uint32_t carbonModifiers) {
    // The rows' order sets the order of the names, so 0x300 gives Shift, then Super. Mask bits
    // outside these four add no word.
    static const std::pair<uint32_t, const char*> order[] = {
        {shiftKey, "Shift"}, {controlKey, "Ctrl"}, {optionKey, "Alt"}, {commandKey, "Super"}};
    std::vector<std::string> names;
    for (const auto& [bit, name] : order)
        if (carbonModifiers & bit) names.emplace_back(name);
    return names;
}

std::string KeyCombo::keyText(uint16_t keyCode) { return keyCode == 49 ? std::string("Space") : keyName(keyCode); }

namespace {

std::string joined(std::vector<std::string> words, const char* separator) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty()) text += separator;
        text += word;
    }
    return text;
}

}  // namespace

std::string KeyCombo::displayText() const {
    auto words = modifierNames(carbonModifiers);
    words.push_back(keyText(keyCode));
    return joined(std::move(words), "+");
}

std::string KeyCombo::spokenText() const {
    auto words = modifierNames(carbonModifiers);
    words.push_back(keyText(keyCode));
    return joined(std::move(words), " ");
}

}  // namespace lumbra
