/*
 * Builds small value trees, turns them into bytes with KeyedArchiver and reads them back with
 * KeyedUnarchiver, checking what each side accepts. An archive is an eight-byte header and one
 * root value; a value is a tag byte plus the length, count or payload that its tag calls for. The
 * reader is given the classes it may return and, in some tests, an ArchiveLimits. bookmarks() and
 * everyKind() build fresh trees, so the tests share no changing state.
 */
#include "platform/core/KeyedArchive.h"

#include <gtest/gtest.h>

#include <random>

using platform::ArchiveClass;
using platform::ArchiveLimits;
using platform::ArchiveValue;
using platform::Data;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;

namespace {

// Passed where the allow list must not be the cause of a failure, leaving the bytes or the limits
// to decide.
const std::set<ArchiveClass> allClasses{ArchiveClass::null,  ArchiveClass::number, ArchiveClass::string,
                                        ArchiveClass::data,  ArchiveClass::url,    ArchiveClass::date,
                                        ArchiveClass::array, ArchiveClass::dictionary};
const std::set<ArchiveClass> bookmarkClasses{ArchiveClass::dictionary, ArchiveClass::string, ArchiveClass::data};

// Takes a copy because the spaces in the cases are erased before decoding; "05 02000000" becomes
// five bytes.
Data hex(std::string text) {
    std::erase(text, ' ');
    return Data::fromHex(text).value();
}

ArchiveValue bookmarks() {
    return ArchiveValue::Dictionary{
        {"file:///home/u/Documents/", Data(std::vector<std::uint8_t>{0x00, 0x01, 0xFF, 0x7F})},
        {"file:///media/u/Disk%20One/", Data()},
    };
}

// The order matters: EveryKindRoundTrips takes the file URL at index 7 and the date at index 9.
// The integer does not fit in 32 bits, and the date's .25 is exact in binary, so comparing doubles
// with == works.
ArchiveValue everyKind() {
    return ArchiveValue::Array{
        ArchiveValue(), true, false, std::int64_t{-9'000'000'000}, 2.5, "h\xC3\xA9llo",
        Data::fromString("bytes"), platform::URL::fileURLWithPath("/a b/c", true),
        platform::URL::fromString("https://example.org/x?y=1").value(), platform::Date(725760000.25),
        ArchiveValue::Dictionary{{"", ArchiveValue::Array{}}, {"k", ArchiveValue::Dictionary{}}},
    };
}

}  // namespace

TEST(KeyedArchive, BookmarkDictionaryRoundTrips) {
    for (bool secure : {true, false}) {
        auto data = KeyedArchiver::archivedData(bookmarks(), secure);
        ASSERT_TRUE(data.isSuccess());
        auto back = KeyedUnarchiver::unarchivedObject(bookmarkClasses, data.value());
        ASSERT_TRUE(back.isSuccess()) << back.error().description();
        EXPECT_EQ(back.value(), bookmarks());
        ASSERT_NE(back.value().dictionaryValue(), nullptr);
        EXPECT_EQ(back.value().dictionaryValue()->at("file:///home/u/Documents/").dataValue()->hexString(), "0001ff7f");
    }
}

TEST(KeyedArchive, EveryKindRoundTrips) {
    auto data = KeyedArchiver::archivedData(everyKind(), true);
    ASSERT_TRUE(data.isSuccess());
    auto back = KeyedUnarchiver::unarchivedObject(allClasses, data.value());
    ASSERT_TRUE(back.isSuccess()) << back.error().description();
    EXPECT_EQ(back.value(), everyKind());
    const auto& items = *back.value().arrayValue();
    EXPECT_EQ(*items[7].urlValue(), platform::URL::fileURLWithPath("/a b/c", true));
    EXPECT_EQ(items[9].dateValue()->timeIntervalSinceReferenceDate(), 725760000.25);
}

// Pins the layout, since a writer and a reader changed in step would still pass the round trips.
// Lengths, counts and integers are little-endian: 02000000 is 2. The entries are given as "b", "a"
// and must be written as "a", "b".
TEST(KeyedArchive, WritesTheDocumentedBytes) {
    ArchiveValue root = ArchiveValue::Dictionary{{"b", std::int64_t{1}}, {"a", Data(std::vector<std::uint8_t>{0xAB})}};
    EXPECT_EQ(KeyedArchiver::archivedData(root, true).value().hexString(),
              "4c4b4152" "01" "01" "0000"                // header: magic, version, secure coding
              "0a" "02000000"                            // dictionary of two entries, keys in order
              "01000000" "61" "06" "01000000" "ab"       // "a": data AB
              "01000000" "62" "03" "0100000000000000");  // "b": integer 1
    EXPECT_EQ(KeyedArchiver::archivedData(ArchiveValue(), false).value().hexString(), "4c4b4152" "01" "00" "0000" "00");
}

TEST(KeyedArchive, ValuesOutsideTheAllowListAreRefused) {
    struct Case {
        const char* name;
        ArchiveValue root;
        std::set<ArchiveClass> allowed;
    };
    // Each root can be written; the allow list acts on reading. It reaches nested values as well
    // as the root, and even null must be listed.
    const std::vector<Case> cases{
        {"data not allowed", bookmarks(), {ArchiveClass::dictionary, ArchiveClass::string}},
        {"root class not allowed", bookmarks(), {ArchiveClass::string, ArchiveClass::data}},
        {"nested URL", ArchiveValue::Array{ArchiveValue::Array{platform::URL::fileURLWithPath("/x", false)}},
         {ArchiveClass::array}},
        {"nothing allowed", ArchiveValue(), {}},
    };
    for (const auto& c : cases) {
        auto result = KeyedUnarchiver::unarchivedObject(c.allowed, KeyedArchiver::archivedData(c.root, true).value());
        ASSERT_TRUE(result.isFailure()) << c.name;
        EXPECT_TRUE(result.error().is(platform::ErrorDomain::cocoa, platform::CocoaError::coderReadCorrupt)) << c.name;
        // Damaged bytes give the same error code, so the message is what shows that the class
        // caused the refusal.
        EXPECT_NE(result.error().userInfoValue(platform::ErrorKey::debugDescription)->find("unexpected class"),
                  std::string::npos) << c.name;
    }
}

TEST(KeyedArchive, CraftedInputsFailCleanly) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string header = "4c4b4152 01 01 0000";
    // Lengths and counts must be checked against the bytes that remain: ffffffff claims
    // 4,294,967,295 bytes of text where one follows, and ffffff0f claims 268,435,455 entries. In
    // "trailing bytes" the first 00 is a complete null root and the second is left over. Keys must
    // strictly rise, which rules out both a repeated "a" and "b" before "a".
    const std::vector<Case> cases{
        {"empty", ""},
        {"foreign magic", "62706c6973743030 00"},
        {"header only", header},
        {"unknown version", "4c4b4152 02 01 0000 00"},
        {"unknown flag", "4c4b4152 01 03 0000 00"},
        {"trailing bytes", header + " 00 00"},
        {"unknown tag", header + " 7f"},
        {"string longer than the archive", header + " 05 ffffffff 61"},
        {"array count beyond the bytes", header + " 09 ffffffff 00"},
        {"dictionary count beyond the bytes", header + " 0a ffffff0f 01000000 61 00"},
        {"string not UTF-8", header + " 05 02000000 c328"},
        {"URL that is not a URL", header + " 07 00000000"},
        {"key not UTF-8", header + " 0a 01000000 01000000 ff 00"},
        {"repeated key", header + " 0a 02000000 01000000 61 00 01000000 61 00"},
        {"keys out of order", header + " 0a 02000000 01000000 62 00 01000000 61 00"},
        {"truncated integer", header + " 03 010000"},
        {"truncated length", header + " 06 0100"},
    };
    for (const auto& c : cases) {
        auto result = KeyedUnarchiver::unarchivedObject(allClasses, hex(c.bytes));
        ASSERT_TRUE(result.isFailure()) << c.name;
        EXPECT_EQ(result.error().code(), platform::CocoaError::coderReadCorrupt) << c.name;
    }
}

TEST(KeyedArchive, EveryTruncationFails) {
    const Data whole = KeyedArchiver::archivedData(everyKind(), true).value();
    // Stops one byte short of the full size, because the complete archive is readable.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        auto result = KeyedUnarchiver::unarchivedObject(allClasses, whole.subdata(0, size));
        EXPECT_TRUE(result.isFailure()) << "prefix of " << size << " bytes";
    }
}

TEST(KeyedArchive, DeepNestingIsRefusedWithoutRecursingIntoIt) {
    // A million nested arrays: reading stops at the depth bound instead of overflowing the stack.
    Data deep = hex("4c4b4152 01 01 0000");
    // An array tag and a count of 1; the length 5 is passed because the text contains zero bytes.
    for (int i = 0; i < 1'000'000; ++i) deep.append("\x09\x01\x00\x00\x00", 5);
    deep.append("\x00", 1);
    ArchiveLimits roomy;
    // 8 + 5,000,000 + 1 = 5,000,009 bytes, allowed here so that the size limit does not refuse the
    // input before the depth bound can.
    roomy.maxBytes = deep.size();
    auto result = KeyedUnarchiver::unarchivedObject(allClasses, deep, roomy);
    ASSERT_TRUE(result.isFailure());
    EXPECT_NE(result.error().userInfoValue(platform::ErrorKey::debugDescription)->find("deeper"), std::string::npos);

    // Writing stops at the same bound, so nothing is written that could not be read.
    auto nested = [](int depth) {
        // The innermost null counts as a level, so nested(3) is null wrapped in two arrays.
        ArchiveValue v;
        for (int i = 1; i < depth; ++i) v = ArchiveValue::Array{v};
        return v;
    };
    const std::size_t bound = ArchiveLimits().maxDepth;
    auto atBound = KeyedArchiver::archivedData(nested(static_cast<int>(bound)), true);
    ASSERT_TRUE(atBound.isSuccess());
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(allClasses, atBound.value()).isSuccess());
    auto beyond = KeyedArchiver::archivedData(nested(static_cast<int>(bound) + 1), true);
    ASSERT_TRUE(beyond.isFailure());
    EXPECT_EQ(beyond.error().code(), platform::CocoaError::coderInvalidValue);
}

TEST(KeyedArchive, SizeAndValueCountAreBounded) {
    const Data data = KeyedArchiver::archivedData(bookmarks(), true).value();
    ArchiveLimits small;
    small.maxBytes = data.size() - 1;
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(bookmarkClasses, data, small).isFailure());

    ArchiveLimits few;
    few.maxValues = 2;  // the dictionary and one of its two values
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(bookmarkClasses, data, few).isFailure());
    // Keys are not counted: the dictionary and its two data values make 3, and reaching the limit
    // exactly is allowed.
    few.maxValues = 3;
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(bookmarkClasses, data, few).isSuccess());
}

TEST(KeyedArchive, TextThatIsNotUTF8CannotBeArchived) {
    // 0xFF does not occur in UTF-8, and 0xC3 needs a second byte. One is tried as a value, the
    // other as a key.
    for (const ArchiveValue& root : {ArchiveValue(std::string("\xFF")),
                                     ArchiveValue(ArchiveValue::Dictionary{{"\xC3", ArchiveValue()}})}) {
        auto result = KeyedArchiver::archivedData(root, true);
        ASSERT_TRUE(result.isFailure());
        EXPECT_EQ(result.error().code(), platform::CocoaError::coderInvalidValue);
    }
}

TEST(KeyedArchive, RandomlyDamagedArchivesNeverCrash) {
    const Data whole = KeyedArchiver::archivedData(everyKind(), true).value();
    // A fixed seed repeats the same damage in each run, so a failing round can be reproduced.
    std::mt19937 random(20240101);
    for (int round = 0; round < 3000; ++round) {
        Data damaged = whole;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i) {
            auto& bytes = damaged.mutableBytes();
            // Starting at 8 spares the header, so the damage reaches the value parsing. The new
            // byte may equal the old one, which can leave a round undamaged.
            bytes[8 + random() % (bytes.size() - 8)] = static_cast<std::uint8_t>(random());
        }
        // Success or failure are both fine; the point is a clean answer (sanitizers watch).
        auto result = KeyedUnarchiver::unarchivedObject(allClasses, damaged);
        if (result.isSuccess()) {
            // Whatever the reader accepts, the writer must accept too.
            EXPECT_TRUE(KeyedArchiver::archivedData(result.value(), true).isSuccess());
        }
    }
}
