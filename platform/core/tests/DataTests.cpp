/*
 * Checks byte buffers and UUIDs through their text forms. Base64, hex and UTF-8 are each tried
 * with valid input, which has to survive the trip, and with malformed input, which has to give
 * nothing. The UUID tests check the printed form of random values and which texts the parser
 * takes.
 */
#include "platform/core/Data.h"
#include "platform/core/UUID.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using platform::Data;
using platform::UUID;

TEST(DataTests, Base64EncodesInFoundationsForm) {
    struct Case {
        std::string bytes;
        const char* base64;
    };
    // The lengths cover each padding case: one byte left over gives two "=", two give one, and
    // full groups of three give none. The last case holds a zero byte, so its length is passed
    // explicitly; otherwise the text would end after two bytes.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x00\x3F", 4), "//4APw=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base64);
        Data data = Data::fromString(c.bytes);
        EXPECT_EQ(data.base64EncodedString(), c.base64);
        auto back = Data::fromBase64(c.base64);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, data);
    }
}

TEST(DataTests, Base64RejectsWhatFoundationRejects) {
    const char* invalid[] = {"Zg", "Zg=", "Z===", "=Zg=", "Zg==Zg==", "Zm9v\n", " Zm9v", "Zm9v!", "Zm9vY"};
    for (const char* text : invalid) EXPECT_FALSE(Data::fromBase64(text)) << text;

    // Skipping unknown characters reads wrapped text, but padding rules still hold.
    EXPECT_EQ(Data::fromBase64("Zm9v\r\nYmFy\n", true), Data::fromString("foobar"));
    EXPECT_EQ(Data::fromBase64(" Z g = = ", true), Data::fromString("f"));
    // Dropping the newline leaves "Zg", which still lacks its two "=".
    EXPECT_FALSE(Data::fromBase64("Zg\n", true));
}

TEST(DataTests, HexTextAndUTF8) {
    Data data = Data::fromString(std::string("\x00\x1f\xab\xff", 4));
    EXPECT_EQ(data.hexString(), "001fabff");
    EXPECT_EQ(Data::fromHex("001FABff"), data);
    EXPECT_FALSE(Data::fromHex("abc"));
    EXPECT_FALSE(Data::fromHex("zz"));

    EXPECT_EQ(Data::fromString("h\xC3\xA9llo").utf8String(), "h\xC3\xA9llo");
    // The unlabelled ones are a byte that never occurs in UTF-8, a lead byte with nothing after
    // it, and a code point above U+10FFFF.
    const char* notUTF8[] = {"\xFF", "\xC3", "\xC0\x80" /* overlong */, "\xED\xA0\x80" /* surrogate */, "\xF4\x90\x80\x80"};
    for (const char* bytes : notUTF8) EXPECT_FALSE(Data::fromString(bytes).utf8String()) << Data::fromString(bytes).hexString();

    Data appended;
    appended.append(std::string_view("ab"));
    appended.append(Data::fromString("cd"));
    EXPECT_EQ(appended, Data::fromString("abcd"));
    // A range is cut to the data: of the ten bytes asked for from offset 1, three are left.
    EXPECT_EQ(appended.subdata(1, 10), Data::fromString("bcd"));
    EXPECT_EQ(appended.subdata(9, 1), Data());
}

TEST(UUIDTests, RandomVersion4InUpperCaseText) {
    // The fixed 4 is the version; 8, 9, A and B are the digits whose top two bits are 10.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string text = UUID().uuidString();
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(UUIDTests, ParsesEitherCaseAndRejectsOtherForms) {
    auto parsed = UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(UUID::fromString(parsed->uuidString()), parsed);

    const char* invalid[] = {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                             "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                             "E621E1F8-C36C-495A+93FC-0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"};
    for (const char* text : invalid) EXPECT_FALSE(UUID::fromString(text)) << text;
}
