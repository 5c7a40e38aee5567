/*
 * Checks the reader for tables of "key" = "value"; entries. Text goes in as raw bytes in UTF-8 or
 * UTF-16, and out come a map of entries and a list of problems, so damage is counted and the rest
 * of the table is still read. Further tests bound the work spent on damaged text and check that
 * load() notices a changed file.
 */
#include "Pavane/foundation/StringsTable.h"

#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Entries = std::map<std::string, std::string, std::less<>>;

// The cases compare just the number of problems; their wording stays free to change.
struct ParseCase {
    const char* name;
    std::string input;
    Entries expected;
    std::size_t problems;
};

// Encodes text as a file would hold it, with the byte-order mark first. U+0416 becomes 04 16 in
// big-endian and 16 04 in little-endian order. Characters beyond U+FFFF are already two units in
// the input and need no special step.
std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string out = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (char16_t u : text) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

TEST(StringsTableTests, ParsesEntriesCommentsEscapesAndEncodings) {
    // Since texts may span lines, a line end cannot reveal a missing quote. In the "oops" case the
    // text of a runs on to the quote that opens b, and the fault shows up there; b is still
    // expected, so reading has to resume from before that quote.
    const ParseCase cases[] = {
        {"plain with both comment kinds",
         "/* header\n comment */\n\"a\" = \"A\"; // trailing\n  \"b\"=\"B\";\n// last line",
         {{"a", "A"}, {"b", "B"}}, 0},
        {"escapes", R"("k" = "q\"uote back\\slash nl\n tab\t e\U00e9 \u00FC smile\UD83D\UDE00 other\q";)",
         {{"k", "q\"uote back\\slash nl\n tab\t e\xC3\xA9 \xC3\xBC smile\xF0\x9F\x98\x80 otherq"}}, 0},
        {"a literal backslash-n is kept for the lookup to turn into a line break", R"("k" = "one\\ntwo";)",
         {{"k", "one\\ntwo"}}, 0},
        {"texts may span lines", "\"k\" = \"line one\nline two\";", {{"k", "line one\nline two"}}, 0},
        {"a lone surrogate escape becomes U+FFFD", R"("k" = "x\UD800y";)", {{"k", "x\xEF\xBF\xBDy"}}, 0},
        {"later entry wins", "\"k\" = \"1\";\n\"k\" = \"2\";", {{"k", "2"}}, 0},
        {"missing semicolon skips its line only", "\"a\" = \"A\"\n\"b\" = \"B\";", {{"b", "B"}}, 1},
        {"missing equals", "\"a\" \"A\";\n\"b\" = \"B\";", {{"b", "B"}}, 1},
        {"stray word", "hello\n\"b\" = \"B\";", {{"b", "B"}}, 1},
        {"bad unicode escape", "\"a\" = \"\\U12G4\";\n\"b\" = \"B\";", {{"b", "B"}}, 1},
        {"missing closing quote costs one entry",
         "\"a\" = \"oops;\n\"b\" = \"B\";\n\"c\" = \"C\";", {{"b", "B"}, {"c", "C"}}, 1},
        {"text that runs to the end of the file", "\"a\" = \"A\";\n\"b\" = \"never closed", {{"a", "A"}}, 1},
        {"comment that never ends", "\"a\" = \"A\";\n/* open", {{"a", "A"}}, 1},
        {"utf-8 byte-order mark", "\xEF\xBB\xBF\"a\" = \"A\";", {{"a", "A"}}, 0},
        {"invalid utf-8 is replaced", "\"a\" = \"x\xFFy\";", {{"a", "x\xEF\xBF\xBDy"}}, 1},
        {"utf-16 little-endian", utf16(u"/* c */ \"a\" = \"\u00C4\U0001F600\";", false),
         {{"a", "\xC3\x84\xF0\x9F\x98\x80"}}, 0},
        {"utf-16 big-endian", utf16(u"\"a\" = \"\u0416\";", true), {{"a", "\xD0\x96"}}, 0},
        {"empty file", "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto table = pavane::StringsTable::parse(c.input, "test");
        EXPECT_EQ(table.entries(), c.expected);
        EXPECT_EQ(table.problems().size(), c.problems);
    }
}

TEST(StringsTableTests, ProblemsNameTheLine) {
    auto table = pavane::StringsTable::parse("\"a\" = \"A\";\n\n\"b\" = \"B\"\n", "de.lproj");
    ASSERT_EQ(table.problems().size(), 1u);
    EXPECT_EQ(table.problems()[0].rfind("de.lproj:4: ", 0), 0u) << table.problems()[0];
}

// A damaged table costs what a good one does: the work grows with the text, not with the text
// times its bad lines. Measured by the bytes the reader looks at, not by time.
TEST(StringsTableTests, DamagedTablesAreReadInLinearWork) {
    struct Case {
        const char* name;
        std::string badLine;
    };
    // Each kind tempts a reader to look far ahead and then come back. An unclosed comment, for
    // instance, reaches to the end of the text from every bad line, and scanning it afresh each
    // time would make the work quadratic.
    const Case cases[] = {
        {"stray words", "this line is not an entry\n"},
        {"missing equals sign", "\"key\" \"value\";\n"},
        {"missing semicolon", "\"key\" = \"value\"\n"},
        {"comment that never ends", "\"key\" = /* no end\n"},
        {"bad escape", "\"key\" = \"\\Uzzzz\";\n"},
    };
    // Every tenth line is good and carries its line number in the key: good0, good10 and so on.
    // The other nine are the bad line.
    auto table = [](const std::string& bad, int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i) text += (i % 10 == 0 ? "\"good" + std::to_string(i) + "\" = \"ok\";\n" : bad);
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t small = 0, large = 0;
        const std::string smallText = table(c.badLine, 500), largeText = table(c.badLine, 2000);
        pavane::StringsTable::parseCountingWork(smallText, "small", small);
        auto parsed = pavane::StringsTable::parseCountingWork(largeText, "large", large);
        // Four times the lines should cost about four times the work, slightly more because larger
        // line numbers lengthen the keys. Quadratic work would come to about sixteen times.
        EXPECT_LT(large, 5 * small) << "4x the text took " << double(large) / double(small) << "x the work";
        // Bounds the cost per byte too, which the ratio alone would miss if both sizes were
        // equally wasteful.
        EXPECT_LT(large, 8 * largeText.size());
        EXPECT_FALSE(parsed.problems().empty());
    }
    // What can be read of a damaged table is read.
    auto parsed = pavane::StringsTable::parse(table("garbage\n", 100));
    // Of 100 lines, numbers 0, 10 and so on up to 90 are good. That leaves 90 garbage lines with
    // one problem each.
    EXPECT_EQ(parsed.value("good90"), "ok");
    EXPECT_EQ(parsed.problems().size(), 90u);
}

TEST(StringsTableTests, LoadRereadsAChangedFileAndAnswersNothingForAMissingOne) {
    auto path = platform::test::writeFile("t/Localizable.strings", "\"a\" = \"first\";");
    auto first = pavane::StringsTable::load(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value("a"), "first");
    EXPECT_EQ(pavane::StringsTable::load(path), first) << "an unchanged file is not read again";

    // The new text differs in length as well as content, so the size tells the versions apart even
    // if two quick writes leave the same file time.
    platform::test::writeFile(path, "\"a\" = \"second one\";");
    auto second = pavane::StringsTable::load(path);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value("a"), "second one");

    EXPECT_FALSE(pavane::StringsTable::load(platform::test::tempHome() + "/missing.strings"));
    EXPECT_FALSE(pavane::StringsTable::load(platform::test::tempHome())) << "a folder is not a table";
}

}  // namespace
