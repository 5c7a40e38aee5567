// An edited name keeps the bytes of the parts the edit left alone, and says when it cannot.

#include "platform/files/DisplayName.h"
#include "platform/files/EditedName.h"

#include <gtest/gtest.h>

namespace {

const std::string r = "\xEF\xBF\xBD";  // U+FFFD, as the field shows an undecodable byte

// Unlike displayName, editableName adds no mark: the text is handed back through editedName, where
// a mark would count as part of the name.
TEST(EditedName, TheEditableTextHasOneReplacementPerByteAndNoMark) {
    // In the cut sequence, E9 announces three bytes but the dot comes after two, so E9 and 80 are
    // each replaced. ED A0 80 has the shape of U+D800, which UTF-8 forbids, hence three
    // replacements.
    const std::pair<std::string, std::string> cases[] = {
        {"Caf\xC3\xA9.txt", "Caf\xC3\xA9.txt"},
        {"caf\xE9 L1.txt", "caf" + r + " L1.txt"},
        {"\xE9\x80.txt", r + r + ".txt"},  // a cut sequence: each of its bytes
        {"\xED\xA0\x80", r + r + r},       // a surrogate is no character
        {"", ""},
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(platform::editableName(bytes), shown) << bytes;
}

TEST(EditedName, UnchangedPartsKeepTheNamesBytes) {
    struct Case {
        const char* what;
        // own holds the name's raw bytes; edited is the text handed back, normally with one U+FFFD
        // for each undecodable byte.
        std::string own, edited;
        // The flag is false when an undecodable byte was lost, or when such a name ends up with a
        // literal U+FFFD. For "a\xE9\xE9z" edited to one U+FFFD between a and z, one E9 survives
        // and the flag is false. A name that was UTF-8 throughout gives true even with a typed
        // U+FFFD.
        platform::EditedName expected;
    } cases[] = {
        {"UTF-8 name: the text as typed", "report.txt", "report 2.txt", {"report 2.txt", true}},
        {"UTF-8 name, a typed U+FFFD is a character", "report.txt", "rep" + r + ".txt", {"rep" + r + ".txt", true}},
        {"the own bytes come back as they are", "caf\xE9.txt", "caf\xE9.txt", {"caf\xE9.txt", true}},
        {"untouched text", "caf\xE9 L1.txt", "caf" + r + " L1.txt", {"caf\xE9 L1.txt", true}},
        {"typed before the extension", "caf\xE9 L1.txt", "caf" + r + " L1 2.txt", {"caf\xE9 L1 2.txt", true}},
        {"typed right after the byte", "caf\xE9.txt", "caf" + r + "s.txt", {"caf\xE9s.txt", true}},
        {"typed right before the byte", "caf\xE9.txt", "cafe" + r + ".txt", {"cafe\xE9.txt", true}},
        {"an edit between two bytes", "\xE9 and \xFF.txt", r + " or " + r + ".txt", {"\xE9 or \xFF.txt", true}},
        {"an edit among multi-byte text", "\xE9 \xC3\xA9t\xC3\xA9.txt", r + " \xC3\xA8t\xC3\xA9.txt",
         {"\xE9 \xC3\xA8t\xC3\xA9.txt", true}},
        {"a new extension", "\xFF\xFE.txt", r + r + ".md", {"\xFF\xFE.md", true}},
        {"one of two bytes deleted", "a\xE9\xE9z", "a" + r + "z", {"a\xE9z", false}},
        {"everything deleted", "caf\xE9", "", {"", false}},
        {"the byte replaced", "caf\xE9.txt", "caf\xC3\xA9.txt", {"caf\xC3\xA9.txt", false}},
        {"the byte deleted", "caf\xE9.txt", "caf.txt", {"caf.txt", false}},
        {"the text before the byte replaced", "caf\xE9.txt", "menu " + r + ".txt", {"menu \xE9.txt", true}},
        {"the byte moved (cut and pasted)", "caf\xE9.txt", r + "caf.txt", {r + "caf.txt", false}},
        {"an edit across one of two bytes", "\xE9 L1 \xFF.txt", r + " L2.txt", {"\xE9 L2.txt", false}},
        {"a U+FFFD added where none was", "caf\xE9.txt", "caf" + r + " " + r + ".txt", {"caf\xE9 " + r + ".txt", false}},
        // Deleting the "X" would join the bytes around it into U+9000: not what the field showed.
        {"kept bytes that would form a character", "\xE9X\x80\x80", r + r + r, {r + r + r, false}},
    };
    // Failures print the description, as the names themselves may hold unprintable bytes.
    for (const auto& c : cases) EXPECT_EQ(platform::editedName(c.own, c.edited), c.expected) << c.what;
}

}  // namespace
