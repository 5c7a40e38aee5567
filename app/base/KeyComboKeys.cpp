/*
 * Reads stored shortcuts back and maps key events to the stored form. One constant table answers
 * the key questions: legacy name to code, code to display name, and whether a key may form a
 * shortcut. decode() stops at the first member that fails its check and returns that error. It
 * does not look a numeric key code up in the table, so a decoded combo can hold a key that
 * isShortcutKey() refuses.
 */
#include "app/base/KeyCombo.h"

#include "platform/core/Error.h"
#include "platform/core/JSONCoding.h"

#include <QtCore/qnamespace.h>

namespace lumbra {

namespace {

struct KeyRow {
    uint16_t code;
    const char* legacyName;
    const char* displayName;  // nullptr: named by the caller (Space)
};

constexpr KeyRow keyTable[] = {
    {0, "a", "A"},           {1, "s", "S"},         {2, "d", "D"},          {3, "f", "F"},        {4, "h", "H"},
    {5, "g", "G"},           {6, "z", "Z"},         {7, "x", "X"},          {8, "c", "C"},        {9, "v", "V"},
    {11, "b", "B"},          {12, "q", "Q"},        {13, "w", "W"},         {14, "e", "E"},       {15, "r", "R"},
    {16, "y", "Y"},          {17, "t", "T"},        {18, "one", "1"},       {19, "two", "2"},     {20, "three", "3"},
    {21, "four", "4"},       {22, "six", "6"},      {23, "five", "5"},      {25, "nine", "9"},    {26, "seven", "7"},
    {28, "eight", "8"},      {29, "zero", "0"},     {30, "rightBracket", "]"}, {31, "o", "O"},    {32, "u", "U"},
    {33, "leftBracket", "["}, {34, "i", "I"},       {35, "p", "P"},         {37, "l", "L"},       {38, "j", "J"},
    {39, "quote", "'"},      {40, "k", "K"},        {41, "semicolon", ";"}, {42, "backslash", "\\"}, {45, "n", "N"},
    {46, "m", "M"},          {49, "space", nullptr},
};

// Searches the rows because the codes have gaps (10 and 24 have none) and cannot serve as indexes.
// The pointer leads into the constant table, so it stays valid.
const KeyRow* row(uint16_t code) {
    for (const auto& r : keyTable)
        if (r.code == code) return &r;
    return nullptr;
}

platform::Error corrupt(const std::string& key, const std::string& description) {
    return platform::Error(std::string(platform::ErrorDomain::cocoa), platform::CocoaError::coderReadCorrupt,
                           "The data couldn’t be read because it isn’t in the correct format.",
                           {{std::string(platform::ErrorKey::debugDescription), description},
                            {std::string(platform::ErrorKey::codingPath), key}});
}

platform::Error missing(const std::string& key) {
    return platform::Error(std::string(platform::ErrorDomain::cocoa), platform::CocoaError::coderValueNotFound,
                           "The data couldn’t be read because it is missing.",
                           {{std::string(platform::ErrorKey::debugDescription), "No value associated with key " + key + "."},
                            {std::string(platform::ErrorKey::codingPath), key}});
}

// An integer member within [0, max]; a value out of range is refused, never cut down.
platform::Result<uint64_t> unsignedMember(const platform::JSON& object, const std::string& key, uint64_t max) {
    auto it = object.find(key);
    // A JSON null counts as absent and gives the missing error, not a type error.
    if (it == object.end() || it->is_null()) return missing(key);
    if (it->is_number_unsigned()) {
        const uint64_t v = it->get<uint64_t>();
        if (v <= max) return v;
    } else if (it->is_number_integer()) {
        const int64_t v = it->get<int64_t>();
        // The sign is tested before the cast, which would turn -1 into 18446744073709551615.
        if (v >= 0 && static_cast<uint64_t>(v) <= max) return static_cast<uint64_t>(v);
    } else if (it->is_number_float()) {
        const double v = it->get<double>();
        // Only whole floats pass: 3.0 gives 3, while 3.5 differs from its truncated value and is
        // refused. The range tests must come first, because casting a double that uint64_t cannot
        // hold is undefined; NaN already fails the first comparison.
        if (v >= 0 && v <= static_cast<double>(max) && v == static_cast<double>(static_cast<uint64_t>(v)))
            return static_cast<uint64_t>(v);
    } else {
        return corrupt(key, "Expected to decode an integer but found " + std::string(platform::detail::describeJSONType(*it)) + ".");
    }
    // Reached only by numbers that were out of range or had a fraction; other types have returned
    // by now.
    return corrupt(key, "Parsed JSON number <" + it->dump() + "> does not fit.");
}

}  // namespace

platform::Result<KeyCombo> KeyCombo::decode(std::string_view jsonText) {
    auto parsed = platform::parseJSON(jsonText);
    if (parsed.isFailure()) return parsed.error();
    const platform::JSON& object = parsed.value();
    if (!object.is_object()) return corrupt("", "Expected to decode a dictionary.");

    // An absent or null member counts as false.
    if (auto it = object.find("doubledModifiers"); it != object.end() && !it->is_null()) {
        if (!it->is_boolean()) return corrupt("doubledModifiers", "Expected to decode a boolean.");
        if (it->get<bool>()) return corrupt("doubledModifiers", "double-tap modifier combos are not supported");
    }
    auto modifiers = unsignedMember(object, "modifiers", 0xFFFFFFFFull);
    if (modifiers.isFailure()) return modifiers.error();

    KeyCombo combo;
    combo.carbonModifiers = static_cast<uint32_t>(modifiers.value());
    // A legacy name takes precedence: with "key" as "a" and "keyCode" as 3 the result is key 0,
    // and "keyCode" is not even read. An unknown name fails instead of falling back to the number.
    if (auto it = object.find("key"); it != object.end() && !it->is_null()) {
        if (!it->is_string()) return corrupt("key", "Expected to decode a string.");
        const std::string name = it->get<std::string>();
        auto code = keyCodeForLegacyName(name);
        if (!code) return corrupt("key", "unknown legacy key name '" + name + "'");
        combo.keyCode = *code;
        return combo;
    }
    auto keyCode = unsignedMember(object, "keyCode", 0xFFFF);
    if (keyCode.isFailure()) return keyCode.error();
    // The limit passed above makes this narrowing lossless: 65536 is refused rather than wrapping
    // to 0, the A key.
    combo.keyCode = static_cast<uint16_t>(keyCode.value());
    return combo;
}

// The result is optional because 0 is a real code, that of "a", and so cannot mean "not found".
std::optional<uint16_t> KeyCombo::keyCodeForLegacyName(std::string_view name) {
    for (const auto& r : keyTable)
        if (name == r.legacyName) return r.code;
    return std::nullopt;
}

std::string KeyCombo::keyName(uint16_t keyCode) {
    const KeyRow* r = row(keyCode);
    // Space has a row but a null display name, so both tests are needed before the pointer becomes
    // a string.
    return r && r->displayName ? r->displayName : "Error";
}

bool KeyCombo::isShortcutKey(uint16_t keyCode) { return row(keyCode) != nullptr; }

// Each held modifier adds its own bit, so Ctrl with Alt gives 0x1000 + 0x800 = 0x1800.
uint32_t KeyCombo::carbonModifiersFrom(int qtModifiers) {
    const Qt::KeyboardModifiers modifiers = Qt::KeyboardModifiers::fromInt(qtModifiers);
    uint32_t mask = 0;
    if (modifiers & Qt::ShiftModifier) mask |= shiftKey;
    if (modifiers & Qt::ControlModifier) mask |= controlKey;
    if (modifiers & Qt::AltModifier) mask |= optionKey;
    if (modifiers & Qt::MetaModifier) mask |= commandKey;
    return mask;
}

std::optional<uint16_t> KeyCombo::keyCodeFrom(uint16_t eventKeyCode, int qtModifiers) {
    // Shift alone is not enough: a grab of Shift-A would take that typing from every application.
    if ((carbonModifiersFrom(qtModifiers) & (controlKey | optionKey | commandKey)) == 0) return std::nullopt;
    // Held modifiers do not admit a key outside the table: Ctrl with code 10 gets this far and
    // still gives nothing.
    if (!isShortcutKey(eventKeyCode)) return std::nullopt;
    return eventKeyCode;
}

}  // namespace lumbra
