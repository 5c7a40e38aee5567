/*
 * Runs four storage back ends (plain text file, JSON file, JSON in user defaults, JSON in a
 * key-value store) through writing, reading back and failing. Each io object reports the outcome
 * as a result, so the tests assert success or failure before they take value() or error(). SBEPair
 * is the record that the JSON tests store, and the files lie under the folder that tempHome()
 * returns. A rule checked throughout the JSON tests is that a write whose encoding fails changes
 * nothing already stored.
 */
#include "Divodizara/flow/IO.h"

#include "platform/core/Clock.h"
#include "platform/core/JSONCoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace Vodu = divodizara::Vodu;
using platform::URL;

namespace {

// Members declared b before a: stored JSON has a before b.
struct SBEPair {
    int b = 0;
    std::string a;
    // Set to NaN, this member makes encoding fail, because JSON has no way to write NaN.
    double x = 0;
    static auto jsonFields() {
        return platform::jsonFields(platform::jsonField("b", &SBEPair::b), platform::jsonField("a", &SBEPair::a),
                                    platform::jsonField("x", &SBEPair::x));
    }
    friend bool operator==(const SBEPair&, const SBEPair&) = default;
};

URL fileIn(const std::string& relative) { return URL::fileURLWithPath(platform::test::tempHome() + "/" + relative); }

bool exists(const URL& url) { return std::filesystem::exists(url.path()); }

// Captures what the code under test prints to standard output.
class SBECout {
public:
    // rdbuf(new) installs the buffer and returns the one it replaced. Members are initialised in
    // the order they are declared, so buffer_ has to stay above old_ to be constructed before it
    // is used here.
    SBECout() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
    // Without this, std::cout would go on writing into a destroyed buffer. Captures that overlap
    // must end in reverse order, as locals of one scope do.
    ~SBECout() { std::cout.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }

private:
    std::stringstream buffer_;
    // Borrowed from std::cout, never deleted here.
    std::streambuf* old_;
};

}  // namespace

TEST(VoduStorageBackend, PlainTextRoundTripAndFailures) {
    const auto url = fileIn("note.txt");
    const auto io = Vodu::plainText(url);
    EXPECT_FALSE(exists(url));  // making a back end touches nothing

    // Reading a file that does not exist is a failure with its own error code, not empty text, and
    // it must not create the file.
    auto missing = io.readContent();
    ASSERT_TRUE(missing.isFailure());
    EXPECT_TRUE(missing.error().is(platform::ErrorDomain::cocoa, platform::CocoaError::fileReadNoSuchFile));
    EXPECT_FALSE(exists(url));

    const std::string text = "Grüße\nline two";
    ASSERT_TRUE(io.write(text).isSuccess());
    EXPECT_EQ(platform::test::readFile(url.path()), text);  // UTF-8 bytes as given
    auto back = io.readContent();
    ASSERT_TRUE(back.isSuccess());
    EXPECT_EQ(back.value(), text);

    // The byte FF cannot occur in UTF-8, so the read has to fail instead of returning damaged
    // text.
    platform::test::writeFile(url.path(), "bad \xFF bytes");
    EXPECT_TRUE(io.readContent().isFailure());

    // A missing parent folder is not created by the write. The error code differs from the one for
    // reading a missing file.
    const auto nowhere = fileIn("absent-folder/note.txt");
    auto write = Vodu::plainText(nowhere).write("x");
    ASSERT_TRUE(write.isFailure());
    EXPECT_TRUE(write.error().is(platform::ErrorDomain::cocoa, platform::CocoaError::fileNoSuchFile));
    EXPECT_FALSE(std::filesystem::exists(platform::test::tempHome() + "/absent-folder"));
}

TEST(VoduStorageBackend, JsonFileSortedPrettyAndEncodeFailureKeepsFile) {
    const auto url = fileIn("pair.json");
    const auto io = Vodu::jsonFileIO<SBEPair>(url);
    ASSERT_TRUE(io.write(SBEPair{1, "one", 0.5}).isSuccess());
    const std::string stored = platform::test::readFile(url.path());
    // The quotes are part of the search, so a letter inside a value cannot match. Finding a before
    // b shows that the members are sorted and not in declared order.
    const auto a = stored.find("\"a\"");
    const auto b = stored.find("\"b\"");
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_NE(stored.find('\n'), std::string::npos);  // pretty-printed, a member per line
    auto back = io.readContent();
    ASSERT_TRUE(back.isSuccess());
    EXPECT_EQ(back.value(), (SBEPair{1, "one", 0.5}));

    // Encoding has to be finished before the file is touched; otherwise the failure would leave it
    // empty or cut short instead of equal to the earlier bytes.
    EXPECT_TRUE(io.write(SBEPair{2, "nan", std::nan("")}).isFailure());
    EXPECT_EQ(platform::test::readFile(url.path()), stored);

    // Three kinds of bad content: no text, an object cut off, and well-formed JSON of the wrong
    // shape, an array where an object is needed.
    for (const char* corrupt : {"", "{", "[1, 2]"}) {
        platform::test::writeFile(url.path(), corrupt);
        EXPECT_TRUE(io.readContent().isFailure()) << corrupt;
    }
    EXPECT_TRUE(Vodu::jsonFileIO<SBEPair>(fileIn("none.json")).readContent().isFailure());
}

TEST(VoduStorageBackend, JsonInUserDefaults) {
    auto defaults = std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/defaults.json");
    const auto io = Vodu::jsonUserDefaultsIO<SBEPair>("K", defaults);

    auto never = io.readContent();
    ASSERT_TRUE(never.isFailure());
    EXPECT_EQ(never.error().domain(), "FTW");
    EXPECT_EQ(never.error().code(), 0);
    EXPECT_EQ(never.error().localizedDescription(),
              "[userDefaults.string(forKey: K] nil for optional value of type <string>");

    ASSERT_TRUE(io.write(SBEPair{3, "three", 1}).isSuccess());
    ASSERT_TRUE(defaults->stringForKey("K").has_value());
    EXPECT_LT(defaults->stringForKey("K")->find("\"a\""), defaults->stringForKey("K")->find("\"b\""));
    ASSERT_TRUE(io.readContent().isSuccess());
    EXPECT_EQ(io.readContent().value(), (SBEPair{3, "three", 1}));

    EXPECT_TRUE(io.write(SBEPair{4, "nan", std::nan("")}).isFailure());
    // The failed write left the earlier record under the key, so 3 is read and not 4.
    EXPECT_EQ(io.readContent().value(), (SBEPair{3, "three", 1}));

    // data or an array reads as missing; a number reads as its text
    defaults->set(platform::DefaultsValue(platform::Data::fromString("x")), "D");
    EXPECT_NE(Vodu::jsonUserDefaultsIO<int>("D", defaults).readContent().error().localizedDescription().find("nil for"),
              std::string::npos);
    defaults->set(platform::DefaultsValue(42), "N");
    auto number = Vodu::jsonUserDefaultsIO<int>("N", defaults).readContent();
    ASSERT_TRUE(number.isSuccess());
    EXPECT_EQ(number.value(), 42);
    // The text 42 is valid JSON and decodes as an int, but it is not an object, so the same entry
    // fails for a record.
    EXPECT_TRUE(Vodu::jsonUserDefaultsIO<SBEPair>("N", defaults).readContent().isFailure());
}

TEST(VoduStorageBackend, KeyValueStoreWritesAndSynchronises) {
    platform::ScopedManualClock clock;  // the delayed write never comes by itself
    const std::string path = platform::test::tempHome() + "/store/kv.json";
    auto store = std::make_shared<divodizara::UbiquitousKeyValueStore>(path);

    // The last argument decides whether write() also synchronises. With false the value can be
    // read back from the store while no file exists yet.
    const auto quiet = Vodu::jsonICloudIO<SBEPair>("q", store, false);
    ASSERT_TRUE(quiet.write(SBEPair{1, "q", 0}).isSuccess());
    EXPECT_TRUE(quiet.readContent().isSuccess());
    // Lets work already queued in the store finish first, so the missing file below is not just a
    // matter of timing.
    store->drainQueueForTesting();
    EXPECT_FALSE(std::filesystem::exists(path));  // stored, not synchronised

    const auto synced = Vodu::jsonICloudIO<SBEPair>("s", store, true);
    ASSERT_TRUE(synced.write(SBEPair{2, "s", 0}).isSuccess());
    ASSERT_TRUE(std::filesystem::exists(path));  // synchronise wrote the file at once
    const std::string file = platform::test::readFile(path);
    EXPECT_NE(file.find("\"s\""), std::string::npos);

    // a new store on the same file reads what was synchronised
    auto reopened = std::make_shared<divodizara::UbiquitousKeyValueStore>(path);
    // The new store shares no memory with the first, so the record can only come from the file.
    auto back = Vodu::jsonICloudIO<SBEPair>("s", reopened, false).readContent();
    ASSERT_TRUE(back.isSuccess());
    EXPECT_EQ(back.value(), (SBEPair{2, "s", 0}));
}

TEST(VoduStorageBackend, KeyValueStoreFailuresArePrintedOncePerCall) {
    platform::ScopedManualClock clock;
    auto store = std::make_shared<divodizara::UbiquitousKeyValueStore>(platform::test::tempHome() + "/kv.json");
    const auto io = Vodu::jsonICloudIO<SBEPair>("missing", store, true);
    SBECout out;
    auto r = io.readContent();
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.error().localizedDescription(),
              "[NSUbiquitousKeyValueStore.string(forKey: missing] nil for optional value of type <string>");
    // The whole output is compared: one description and one newline. A second print of the same
    // error would make it longer.
    EXPECT_EQ(out.text(), divodizara::detailedDescription_MultiLine(r.error()) + "\n");

    // Stacked on the first capture: output now goes here only, so the earlier error cannot satisfy
    // the check below.
    SBECout again;
    store->set("not json", "bad");
    EXPECT_TRUE(Vodu::jsonICloudIO<SBEPair>("bad", store, true).readContent().isFailure());
    EXPECT_FALSE(again.text().empty());

    SBECout encode;
    EXPECT_TRUE(io.write(SBEPair{1, "nan", std::nan("")}).isFailure());
    EXPECT_FALSE(encode.text().empty());
    // A failed encoding must not leave an entry behind under a key that had none.
    EXPECT_FALSE(store->stringForKey("missing").has_value());
}

TEST(VoduStorageBackend, KeyValueStoreLivesInTheApplicationDataFolder) {
    EXPECT_EQ(divodizara::UbiquitousKeyValueStore::defaultFilePath(),
              platform::test::tempHome() + "/.local/share/com.qendro.Lumbra/ubiquitous-store.json");
}
