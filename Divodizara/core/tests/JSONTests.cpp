/*
 * Checks the JSON texts for values, dates and lists, the way back from text, and the helpers for
 * raw data, files and file handles around them. Most tests run a table of inputs against exact
 * texts or error codes. Entry has a field of each kind and serves both directions, so its expected
 * text also fixes the field order, the escaping and the form of dates and data. Failures come in
 * two families, platform errors passed on and the library's own "can't convert" errors, and the
 * tests tell them apart by domain, code or message.
 */
#include "Divodizara/core/JSON.h"
#include "Divodizara/core/ResultHelpers.h"

#include "platform/core/FileOps.h"
#include "platform/core/PlatformPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using divodizara::JSONOutputFormatting;
using platform::Data;
using platform::Date;
using platform::Result;

namespace {

struct Entry {
    std::string name;
    int count = 0;
    double ratio = 0;
    bool flag = false;
    Date when;
    Data blob;
    // When empty, the key is left out of the text altogether instead of being written as null, and
    // decoding accepts its absence.
    std::optional<int> missing;
    std::vector<std::string> tags;
    // The order listed here is the order of the keys in unsorted output.
    static auto jsonFields() {
        return platform::jsonFields(platform::jsonField("name", &Entry::name), platform::jsonField("count", &Entry::count),
                                    platform::jsonField("ratio", &Entry::ratio), platform::jsonField("flag", &Entry::flag),
                                    platform::jsonField("when", &Entry::when), platform::jsonField("blob", &Entry::blob),
                                    platform::jsonField("missing", &Entry::missing), platform::jsonField("tags", &Entry::tags));
    }
    friend bool operator==(const Entry&, const Entry&) = default;
};

// The fields are listed against the alphabet, so sorted output differs visibly from the listed
// order.
struct Small {
    std::string zeta;
    int alpha = 0;
    static auto jsonFields() {
        return platform::jsonFields(platform::jsonField("zeta", &Small::zeta), platform::jsonField("alpha", &Small::alpha));
    }
};

// 250 milliseconds after midnight UTC on 1 January 2024.
const Date newYear2024 = Date::fromTimeIntervalSince1970(1704067200.25);

// The slash in the name and the one in the blob's base64 text (bytes 1, 2, 255 give "AQL/") both
// exercise escaping. The quarter second of the date is exact in binary, so it survives being
// written and read.
Entry sample() {
    return Entry{"a/b", 3, 0.5, true, newYear2024, Data(std::vector<std::uint8_t>{1, 2, 255}), std::nullopt, {"x", "é"}};
}

// The names are fixed, so tests that write files use different ones to keep out of each other's
// way.
std::string homeFile(const std::string& name) { return platform::PlatformPaths::home() + "/" + name; }

}  // namespace

TEST(JSONForms, EncodeWithExactText) {
    struct Case {
        const char* name;
        // A callable, so that one table can hold encodings of different types and options.
        std::function<Result<std::string>()> encode;
        std::string expected;
    };
    // Dates in the default form are seconds since 1 January 2001: 1704067200.25 - 978307200 =
    // 725760000.25. The ISO 8601 form writes the same instant with three decimals, even when they
    // are zero.
    const std::vector<Case> cases{
        {"default form", [] { return divodizara::asJson(sample()); },
         R"({"name":"a\/b","count":3,"ratio":0.5,"flag":true,"when":725760000.25,"blob":"AQL\/","tags":["x","é"]})"},
        {"ISO 8601 dates", [] { return divodizara::asJsonISO8601(sample()); },
         R"({"name":"a\/b","count":3,"ratio":0.5,"flag":true,"when":"2024-01-01T00:00:00.250Z","blob":"AQL\/","tags":["x","é"]})"},
        {"ISO 8601 list of dates", [] { return divodizara::asJsonISO8601(std::vector<Date>{Date(0), newYear2024}); },
         R"(["2001-01-01T00:00:00.000Z","2024-01-01T00:00:00.250Z"])"},
        {"pretty and sorted", [] { return divodizara::asJson(Small{"z", 1}, JSONOutputFormatting{true, true, false}); },
         "{\n  \"alpha\" : 1,\n  \"zeta\" : \"z\"\n}"},
        {"slashes kept", [] { return divodizara::asJson(std::string("a/b"), JSONOutputFormatting{false, false, true}); },
         R"("a/b")"},
        {"empty list", [] { return divodizara::asJSONString(std::vector<int>{}); }, "[]"},
        {"list of texts", [] { return divodizara::asJSONString(std::vector<std::string>{"a", "b\"c"}); }, R"(["a","b\"c"])"},
        {"list of dates as seconds", [] { return divodizara::asJSONString(std::vector<Date>{newYear2024}); }, "[725760000.25]"},
    };
    for (const auto& c : cases) {
        auto text = c.encode();
        ASSERT_TRUE(text.isSuccess()) << c.name << ": " << text.error().description();
        EXPECT_EQ(text.value(), c.expected) << c.name;
    }
    auto data = divodizara::asJsonData(std::vector<int>{1, 2});
    EXPECT_EQ(data.value().toString(), "[1,2]");
}

TEST(JSONForms, NonFiniteNumbersFailEncoding) {
    Entry entry = sample();
    // One field that can't be written fails the whole value, in either date form.
    entry.ratio = std::numeric_limits<double>::quiet_NaN();
    for (const auto& result : {divodizara::asJson(entry), divodizara::asJsonISO8601(entry),
                               divodizara::asJSONString(std::vector<double>{INFINITY})}) {
        ASSERT_TRUE(result.isFailure());
        EXPECT_TRUE(result.error().is(platform::ErrorDomain::cocoa, platform::CocoaError::coderInvalidValue));
    }
    EXPECT_TRUE(divodizara::asJsonData(entry).isFailure());
}

TEST(JSONForms, DecodeRoundTripsAndReportsTheDecodersErrors) {
    auto back = divodizara::decodeFromJson<Entry>(divodizara::asJson(sample()).value());
    ASSERT_TRUE(back.isSuccess()) << back.error().description();
    // Covers the absent optional, the non-ASCII tag and the fraction of the date as well.
    EXPECT_EQ(back.value(), sample());

    struct Case {
        const char* name;
        std::string text;
        int code;
    };
    // The wrong-type text lacks the other keys too, yet its type error is the one reported. Only
    // an absent required key gives the value-not-found code.
    for (const auto& c : {Case{"empty text", "", platform::CocoaError::coderReadCorrupt},
                          Case{"not JSON", "{name:", platform::CocoaError::coderReadCorrupt},
                          Case{"wrong type", R"({"name":1})", platform::CocoaError::coderReadCorrupt},
                          Case{"missing key", R"({"name":"a"})", platform::CocoaError::coderValueNotFound}}) {
        auto result = divodizara::decodeFromJson<Entry>(c.text);
        ASSERT_TRUE(result.isFailure()) << c.name;
        EXPECT_EQ(result.error().domain(), platform::ErrorDomain::cocoa) << c.name;
        EXPECT_EQ(result.error().code(), c.code) << c.name;
    }

    // Text that is not UTF-8 never reaches the decoder.
    auto notUTF8 = divodizara::decodeFromJson<std::string>("\"\xFF\"");
    ASSERT_TRUE(notUTF8.isFailure());
    // The message ends with the input as it was, quotes and bad byte included. The domain shows
    // that the conversion failed and not the decoder.
    EXPECT_EQ(notUTF8.error().localizedDescription(), "can't convert string to data: \"\xFF\"");
    EXPECT_EQ(notUTF8.error().domain(), "FTW");
}

TEST(JSONForms, AsJSONArray) {
    EXPECT_EQ(divodizara::asJSONArray(R"(["a","b"])").value(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(divodizara::asJSONArray("[]").value(), std::vector<std::string>{});
    // One element that isn't text fails the whole list; nothing is skipped or converted.
    EXPECT_TRUE(divodizara::asJSONArray("[1]").isFailure());
    EXPECT_TRUE(divodizara::asJSONArray(R"({"a":"b"})").isFailure());
}

TEST(DataHelpers, TextConversions) {
    EXPECT_EQ(divodizara::asString(Data::fromString("h\xC3\xA9")).value(), "h\xC3\xA9");
    // 0xC3 opens a two-byte UTF-8 sequence whose second byte is missing.
    auto bad = divodizara::asString(Data::fromString("\xC3"));
    ASSERT_TRUE(bad.isFailure());
    EXPECT_EQ(bad.error().localizedDescription(), "can't convert Data to string");

    using E = divodizara::StringEncoding;
    struct Case {
        std::vector<std::uint8_t> bytes;
        E encoding;
        std::optional<std::string> text;
    };
    // The byte 0xE9 is no ASCII but is é in Latin-1, and 0x80 is the euro sign in CP1252. Plain
    // utf16 follows a leading byte order mark and drops it (FF FE means little-endian); without a
    // mark it reads big-endian, so 00 68 is "h". Empty input gives an empty text, not a missing
    // one.
    for (const auto& c : {
             Case{{0x68, 0xC3, 0xA9}, E::utf8, "h\xC3\xA9"},
             Case{{0xC3}, E::utf8, std::nullopt},
             Case{{0x68, 0x69}, E::ascii, "hi"},
             Case{{0xE9}, E::ascii, std::nullopt},
             Case{{0xE9}, E::isoLatin1, "\xC3\xA9"},
             Case{{0x80}, E::windowsCP1252, "\xE2\x82\xAC"},
             Case{{0x00, 0x68}, E::utf16BigEndian, "h"},
             Case{{0x68, 0x00}, E::utf16LittleEndian, "h"},
             Case{{0xFF, 0xFE, 0x68, 0x00}, E::utf16, "h"},
             Case{{0x00, 0x68}, E::utf16, "h"},
             Case{{0x00, 0xD8}, E::utf16LittleEndian, std::nullopt},  // a lone surrogate
             Case{{}, E::utf16, ""},
         }) {
        EXPECT_EQ(divodizara::string(Data(c.bytes), c.encoding), c.text) << Data(c.bytes).hexString();
    }
    EXPECT_EQ(divodizara::bytes(Data::fromString("ab")), (std::vector<std::uint8_t>{0x61, 0x62}));
    EXPECT_TRUE(divodizara::bytes(Data()).empty());
}

TEST(DataHelpers, JsonObject) {
    auto object = divodizara::jsonObject(Data::fromString(R"({"a":[1,true,null]})"));
    ASSERT_TRUE(object.isSuccess());
    EXPECT_EQ(object.value()["a"][0], 1);

    auto fragment = divodizara::jsonObject(Data::fromString("\"text\""));
    ASSERT_TRUE(fragment.isFailure());
    // A lone text is valid JSON but not an object or list, and is refused with the same code as
    // the broken text below. The option in the next call lets it through.
    EXPECT_EQ(fragment.error().code(), platform::CocoaError::propertyListReadCorrupt);
    EXPECT_EQ(divodizara::jsonObject(Data::fromString("\"text\""), {true}).value(), "text");

    auto garbage = divodizara::jsonObject(Data::fromString("{"));
    ASSERT_TRUE(garbage.isFailure());
    EXPECT_EQ(garbage.error().code(), platform::CocoaError::propertyListReadCorrupt);
}

TEST(DataHelpers, WriteReplacesTheFileOrFailsWithTheFileError) {
    const auto url = platform::URL::fileURLWithPath(homeFile("out.bin"), false);
    // The old content is longer than the new, so leftovers of it would show if the file were
    // overwritten in place without being cut.
    ASSERT_TRUE(platform::FileOps::writeFileAtomically(url.path(), std::string_view("a much longer old text")).isSuccess());
    const Data data = Data::fromString("new");
    auto written = divodizara::write(data, url);
    ASSERT_TRUE(written.isSuccess()) << written.error().description();
    // Success hands back the data that was written.
    EXPECT_EQ(written.value(), data);
    EXPECT_EQ(platform::FileOps::readFile(url.path()).value(), "new");

    // Missing folders are not created; the write fails with the platform's file error.
    auto missingFolder = divodizara::write(data, platform::URL::fileURLWithPath(homeFile("no/such/folder/out.bin"), false));
    ASSERT_TRUE(missingFolder.isFailure());
    EXPECT_TRUE(missingFolder.error().is(platform::ErrorDomain::cocoa, platform::CocoaError::fileNoSuchFile));
}

TEST(DataHelpers, ArchivedBookmarkDictionaryReadsBack) {
    platform::ArchiveValue root = platform::ArchiveValue::Dictionary{
        {"file:///home/u/Documents/", Data(std::vector<std::uint8_t>{9, 8, 7})}};
    auto data = divodizara::archived(root, true);
    ASSERT_TRUE(data.isSuccess());
    // The list names the classes that may appear in the archive: the dictionary itself, its text
    // keys and its data values.
    auto back = platform::KeyedUnarchiver::unarchivedObject(
        {platform::ArchiveClass::dictionary, platform::ArchiveClass::string, platform::ArchiveClass::data}, data.value());
    ASSERT_TRUE(back.isSuccess());
    EXPECT_EQ(back.value(), root);
}

TEST(FileHandleSteps, ChainAndReportFailures) {
    using divodizara::operator|;
    const auto url = platform::URL::fileURLWithPath(homeFile("log.txt"), false);
    ASSERT_TRUE(platform::FileOps::writeFileAtomically(url.path(), std::string_view("one\n")).isSuccess());

    auto handle = platform::FileHandle::forUpdating(url).value();
    // The bar hands the handle of a successful step to the next one. It needs the
    // using-declaration above, since the operands' own namespaces would not lead to it. The seek
    // places the writes behind "one\n", and writing an empty text is a step that succeeds and adds
    // nothing.
    auto chained = divodizara::seekToEnd_r(handle)
                   | [](const platform::FileHandlePtr& h) { return divodizara::write_r(h, "two\n"); }
                   | [](const platform::FileHandlePtr& h) { return divodizara::write_r(h, ""); }
                   | [](const platform::FileHandlePtr& h) { return divodizara::write_r(h, Data::fromString("3")); }
                   | [](const platform::FileHandlePtr& h) { return divodizara::close_r(h); };
    ASSERT_TRUE(chained.isSuccess()) << chained.error().description();
    // Each step passes on the handle it was given, so the chain ends with the same one it began
    // with.
    EXPECT_EQ(chained.value(), handle);
    EXPECT_EQ(platform::FileOps::readFile(url.path()).value(), "one\ntwo\n3");

    // Closed: every step fails with the platform's error.
    EXPECT_TRUE(divodizara::close_r(handle).isFailure());
    EXPECT_TRUE(divodizara::seekToEnd_r(handle).isFailure());
    EXPECT_TRUE(divodizara::write_r(handle, "x").isFailure());

    // Text that is not UTF-8 fails before writing, with the conversion's error.
    auto open = platform::FileHandle::forUpdating(url).value();
    // The byte 0xFF occurs nowhere in UTF-8. The handle is open here, so the failure can't come
    // from a closed file.
    auto badText = divodizara::write_r(open, "\xFF");
    ASSERT_TRUE(badText.isFailure());
    EXPECT_EQ(badText.error().localizedDescription(), "can't convert string to data: \xFF");
}
