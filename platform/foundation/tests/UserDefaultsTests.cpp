/*
 * Tests UserDefaults against real files in a temporary home, with a manual clock in place of real
 * time for the delayed write. The usual path of a test is to set values, save by synchronize(), by
 * moving the clock or by destroying the store, then read the file as JSON or open a second store
 * on the same path. Signals arrive on the main queue, so those tests drain it before they compare.
 * Two tests need a process of their own, because they depend on exit handlers or on the standard
 * store not being made yet. The last test holds a writer at a seam to show that others go on
 * meanwhile.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/core/Clock.h"
#include "platform/core/Logger.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/BadFiles.h"
#include "platform/testsupport/TempHome.h"
#include "platform/testsupport/WaitScale.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <ctime>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace platform {

// Readable values in failure messages.
void PrintTo(const DefaultsValue& value, std::ostream* os) {
    // googletest finds this function through the namespace of DefaultsValue, so it must stay
    // outside the unnamed namespace below. Each getIf asks for the type the case has just
    // established, so its result can be dereferenced.
    switch (value.type()) {
    case DefaultsValue::Type::boolean: *os << (*value.getIf<bool>() ? "true" : "false"); break;
    case DefaultsValue::Type::integer: *os << *value.getIf<int64_t>(); break;
    // The suffix tells 3.0 from the integer 3, which would both print as 3.
    case DefaultsValue::Type::real: *os << *value.getIf<double>() << "(double)"; break;
    case DefaultsValue::Type::string: *os << '"' << *value.getIf<std::string>() << '"'; break;
    case DefaultsValue::Type::data: *os << "data(" << value.getIf<Data>()->hexString() << ")"; break;
    case DefaultsValue::Type::date: *os << "date(" << value.getIf<Date>()->timeIntervalSinceReferenceDate() << ")"; break;
    case DefaultsValue::Type::array: {
        *os << "[";
        for (const auto& element : *value.getIf<DefaultsValue::Array>()) {
            // Nested values print through the same function. The separator follows the last
            // element as well, so an array of 1 and 2 shows as [1, 2, ].
            PrintTo(element, os);
            *os << ", ";
        }
        *os << "]";
        break;
    }
    case DefaultsValue::Type::dictionary: {
        *os << "{";
        for (const auto& [key, element] : *value.getIf<DefaultsValue::Dictionary>()) {
            *os << '"' << key << "\": ";
            PrintTo(element, os);
            *os << ", ";
        }
        *os << "}";
        break;
    }
    }
}

namespace {

using Array = DefaultsValue::Array;
using Dictionary = DefaultsValue::Dictionary;
using test::readFile;
using test::tempHome;
using test::writeFile;

// What an integer read gives when the stored number is too large, as for 1e300 or a text of twenty
// nines.
constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();

// Gives each test a path in its temporary home and a clock that moves only when told to.
class UserDefaultsTest : public ::testing::Test {
protected:
    std::string path() const { return tempHome() + "/.config/com.qendro.Lumbra/defaults.json"; }
    std::vector<std::string> corruptCopies() const {
        // The folder must exist already, because directory_iterator throws on a missing one. The
        // callers have written a file there first.
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(fs::path(path()).parent_path()))
            if (entry.path().filename().string().starts_with("defaults.json.corrupt-")) out.push_back(entry.path());
        return out;
    }
    // Advances the manual clock and waits until what it handed to the store's queue has run.
    void advance(UserDefaults& store, double seconds) {
        // With 0.0 seconds no deadline comes nearer, so this only waits for blocks that are on the
        // queue already.
        clock->advanceSeconds(seconds);
        store.drainQueueForTesting();
    }

    // A fixture member outlives the locals of the test body, so stores made there are destroyed
    // while the manual clock is still in place.
    ScopedManualClock clock;
};

Data bytes(std::initializer_list<uint8_t> list) {
    std::vector<uint8_t> v(list);
    return Data(v.data(), v.size());
}

// ---- Reading conversions

TEST_F(UserDefaultsTest, ScalarReadsConvertLikeFoundation) {
    // One stored value and what four accessors must make of it. A nullopt in `stored` stands for
    // an absent key, since setting nullopt removes it.
    struct Case {
        const char* name;
        std::optional<DefaultsValue> stored;
        bool asBool;
        int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    // The rows sit where the conversions part ways. -2.9 reads as -2, toward zero and not down to
    // -3. The text "3.9" is 3 as an integer but 3.9 as a double. "YES" is true and yet 0 as a
    // number, while "abc" is false and 0.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, false, 0, 0.0, std::nullopt},
        {"true", true, true, 1, 1.0, "1"},
        {"false", false, false, 0, 0.0, "0"},
        {"int 42", 42, true, 42, 42.0, "42"},
        {"int 0", 0, false, 0, 0.0, "0"},
        {"int -7", -7, true, -7, -7.0, "-7"},
        {"double 2.9", 2.9, true, 2, 2.9, "2.9"},
        {"double -2.9", -2.9, true, -2, -2.9, "-2.9"},
        {"double 150", 150.0, true, 150, 150.0, "150"},
        {"double 0.1", 0.1, true, 0, 0.1, "0.1"},
        {"double 0", 0.0, false, 0, 0.0, "0"},
        {"double 1e300", 1e300, true, int64Max, 1e300, "1e+300"},
        {"double NaN", std::numeric_limits<double>::quiet_NaN(), true, 0, std::nan(""), "nan"},
        {"text YES", "YES", true, 0, 0.0, "YES"},
        {"text yes", "yes", true, 0, 0.0, "yes"},
        {"text true", "true", true, 0, 0.0, "true"},
        {"text TRUE", "TRUE", true, 0, 0.0, "TRUE"},
        {"text 1", "1", true, 1, 1.0, "1"},
        {"text 0", "0", false, 0, 0.0, "0"},
        {"text NO", "NO", false, 0, 0.0, "NO"},
        {"text false", "false", false, 0, 0.0, "false"},
        {"text leading number", "  42px", true, 42, 42.0, "  42px"},
        {"text negative", "-12", true, -12, -12.0, "-12"},
        {"text decimal", "3.9", true, 3, 3.9, "3.9"},
        {"text plus sign", "+5", true, 5, 5.0, "+5"},
        {"text word", "abc", false, 0, 0.0, "abc"},
        {"text empty", "", false, 0, 0.0, ""},
        {"text huge", "99999999999999999999", true, int64Max, 1e20, "99999999999999999999"},
        {"data", bytes({1, 2}), false, 0, 0.0, std::nullopt},
        {"date", Date(5.0), false, 0, 0.0, std::nullopt},
        {"array", Array{1, 2}, false, 0, 0.0, std::nullopt},
        {"dictionary", Dictionary{{"a", 1}}, false, 0, 0.0, std::nullopt},
    };
    // All rows share one store and one key, so each set also replaces a value of another type left
    // by the row before.
    UserDefaults store(path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.set(c.stored, "k");
        EXPECT_EQ(store.boolForKey("k"), c.asBool);
        EXPECT_EQ(store.integerForKey("k"), c.asInteger);
        if (std::isnan(c.asDouble)) {  // NaN equals nothing, itself included
            EXPECT_TRUE(std::isnan(store.doubleForKey("k")));
        } else {
            // Left out for NaN, where even a correctly kept value would compare as unequal.
            EXPECT_EQ(store.objectForKey("k"), c.stored);
            EXPECT_DOUBLE_EQ(store.doubleForKey("k"), c.asDouble);
        }
        EXPECT_EQ(store.stringForKey("k"), c.asString);
    }
}

TEST_F(UserDefaultsTest, TypedReadsGiveOnlyTheirOwnTypeAndWrongTypesReadAsAbsent) {
    UserDefaults store(path());
    store.set(bytes({0, 255}), "data");
    store.set(Date(12.5), "date");
    store.set(Array{"a", "b"}, "texts");
    // One integer among the texts is enough to make the text array read as nullopt, while
    // arrayForKey still gives both elements.
    store.set(Array{"a", 1}, "mixed");
    store.set(Array{}, "empty");
    store.set(Dictionary{{"x", 1.5}}, "dict");
    store.set("text", "text");

    EXPECT_EQ(store.dataForKey("data"), bytes({0, 255}));
    EXPECT_EQ(store.dateForKey("date"), Date(12.5));
    EXPECT_EQ(store.stringArrayForKey("texts"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(store.stringArrayForKey("mixed"), std::nullopt);
    EXPECT_EQ(store.arrayForKey("mixed"), (Array{"a", 1}));
    // An empty array holds no element that is not a text, so it reads as an empty list and not as
    // absent.
    EXPECT_EQ(store.stringArrayForKey("empty"), std::vector<std::string>{});
    EXPECT_EQ(store.dictionaryForKey("dict"), (Dictionary{{"x", 1.5}}));

    // stringForKey turns numbers into text, but it does not do so for these four types.
    for (const char* key : {"data", "date", "texts", "dict"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(store.stringForKey(key), std::nullopt);
    }
    EXPECT_EQ(store.dataForKey("text"), std::nullopt);
    EXPECT_EQ(store.dateForKey("data"), std::nullopt);
    EXPECT_EQ(store.arrayForKey("dict"), std::nullopt);
    EXPECT_EQ(store.dictionaryForKey("texts"), std::nullopt);
    EXPECT_EQ(store.stringArrayForKey("text"), std::nullopt);
    EXPECT_EQ(store.dataForKey("missing"), std::nullopt);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsFillInAbsentKeysAndAreNeverWritten) {
    {
        UserDefaults store(path());
        store.registerDefaults({{"days", 150.0}, {"flag", true}});
        EXPECT_EQ(store.doubleForKey("days"), 150.0);
        EXPECT_TRUE(store.boolForKey("flag"));

        // The stored false must win over the registered true: what counts is that a value is
        // stored, not what it is.
        store.set(false, "flag");
        EXPECT_FALSE(store.boolForKey("flag"));
        // Removing the stored value uncovers the registered one again.
        store.removeObject("flag");
        EXPECT_TRUE(store.boolForKey("flag"));
        store.set(30.0, "days");
        ASSERT_TRUE(store.synchronize());
    }
    UserDefaults reopened(path());
    // Nothing is registered on this second store, so a registered value that had slipped into the
    // file would show up here.
    EXPECT_EQ(reopened.objectForKey("flag"), std::nullopt);
    EXPECT_EQ(reopened.doubleForKey("days"), 30.0);
}

// ---- Persistence

TEST_F(UserDefaultsTest, EveryValueTypeSurvivesARestart) {
    // The negative integer is -(2^53 + 1). Sent through a double it would come back as
    // -9007199254740992, so the row shows that integers keep every digit.
    const Dictionary values = {
        {"bool", true},
        {"int", int64_t{-9007199254740993}},  // not representable as a double
        {"max", int64Max},
        {"aboveMax", std::numeric_limits<uint64_t>::max()},  // kept as a double
        {"double", 0.1},
        {"wholeDouble", 2.0},  // stays a double, not an integer
        {"infinity", -std::numeric_limits<double>::infinity()},
        {"text", "Grüße \"quoted\" \\ / \n"},
        {"emptyText", ""},
        {"data", bytes({0, 1, 2, 250, 255})},
        {"emptyData", Data()},
        {"date", Date(-1234.5678)},
        {"array", Array{1, "two", 3.5, Array{false}, Dictionary{}}},
        {"dict", Dictionary{{"nested", Dictionary{{"d", Date(1.0)}}}, {"list", Array{}}}},
        // Dictionaries that look like the tagged forms must come back as dictionaries.
        {"looksLikeData", Dictionary{{"$data", "AAEC"}}},
        {"looksLikeDate", Dictionary{{"$date", 3.0}}},
        {"looksLikeDict", Dictionary{{"$dict", Dictionary{}}}},
        {"dollarPair", Dictionary{{"$a", 1}, {"$b", 2}}},
    };
    {
        UserDefaults store(path());
        for (const auto& [key, value] : values) store.set(value, key);
        // Saved explicitly, although the destructor would write too, so that a failed write stops
        // the test here.
        ASSERT_TRUE(store.synchronize());
    }
    UserDefaults reopened(path());
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        EXPECT_EQ(reopened.objectForKey(key), value);
    }
    // The largest uint64_t does not fit into an int64_t, so the value is a double both before and
    // after the restart.
    EXPECT_EQ(reopened.objectForKey("aboveMax")->type(), DefaultsValue::Type::real);
    // NaN is not equal to itself, so it is checked apart.
    reopened.set(std::numeric_limits<double>::quiet_NaN(), "nan");
    ASSERT_TRUE(reopened.synchronize());
    // Reads what the second store has just saved while that store is still open.
    UserDefaults third(path());
    EXPECT_TRUE(std::isnan(third.doubleForKey("nan")));
    EXPECT_EQ(third.objectForKey("nan")->type(), DefaultsValue::Type::real);
}

TEST_F(UserDefaultsTest, DestroyingTheStoreWritesPendingChanges) {
    {
        UserDefaults store(path());
        // The clock is not moved, so the delay never runs out and the destructor is what has to
        // write.
        store.set("kept", "key");
    }
    EXPECT_EQ(UserDefaults(path()).stringForKey("key"), "kept");
}

TEST_F(UserDefaultsTest, FileIsPrivateAndInTheDocumentedFormat) {
    UserDefaults store(path());
    store.set(bytes({1, 2, 3}), "data");
    store.set(Date(10.5), "date");
    store.set(3, "int");
    store.set(3.0, "double");
    store.set(Dictionary{{"$x", 1}}, "dollar");
    ASSERT_TRUE(store.synchronize());

    auto json = nlohmann::json::parse(readFile(path()));
    // The bytes 1, 2, 3 split into the six-bit groups 0, 16, 8 and 3, which Base64 spells A, Q, I,
    // D.
    EXPECT_EQ(json["data"], nlohmann::json({{"$data", "AQID"}}));
    EXPECT_EQ(json["date"], nlohmann::json({{"$date", 10.5}}));
    // The JSON library treats 3 and 3.0 as equal, so the test asks for the kind of number instead
    // of comparing values.
    EXPECT_TRUE(json["int"].is_number_integer());
    EXPECT_TRUE(json["double"].is_number_float());
    // A dictionary whose single key starts with "$" gets the extra "$dict" layer, which keeps it
    // apart from the tagged forms.
    EXPECT_EQ(json["dollar"], nlohmann::json({{"$dict", {{"$x", 1}}}}));

    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(fs::path(path()).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(UserDefaultsTest, StandardStoreLivesInTheConfigFolder) {
    // This is the ~/.config form of the path, which applies when XDG_CONFIG_HOME is unset or not
    // absolute.
    EXPECT_EQ(UserDefaults::standardFilePath(), tempHome() + "/.config/com.qendro.Lumbra/defaults.json");
}

// ---- Debounced writes

TEST_F(UserDefaultsTest, WriteHappensOnlyAfterTheDelaySinceTheLastChange) {
    UserDefaults store(path());
    store.set(1, "a");
    // No time has passed, so this catches a write that set() would hand to the queue at once.
    advance(store, 0.0);
    EXPECT_FALSE(fs::exists(path()));

    advance(store, 0.4);
    EXPECT_FALSE(fs::exists(path()));

    store.set(2, "b");  // restarts the delay
    advance(store, 0.4);  // 0.8 s after the first change, 0.4 s after the last
    EXPECT_FALSE(fs::exists(path()));

    // The first change at 0.0 s set the deadline to 0.5 s, and the second at 0.4 s moved it to 0.9
    // s. This step reaches 0.9 s.
    advance(store, 0.1);
    ASSERT_TRUE(fs::exists(path()));
    auto json = nlohmann::json::parse(readFile(path()));
    // Both changes arrive in the one write.
    EXPECT_EQ(json, nlohmann::json({{"a", 1}, {"b", 2}}));

    // The next burst is written too (the tail is not lost).
    store.set(3, "a");
    advance(store, 0.5);
    EXPECT_EQ(nlohmann::json::parse(readFile(path()))["a"], 3);
}

TEST_F(UserDefaultsTest, SettingAnEqualValueWritesNothing) {
    UserDefaults store(writeFile(path(), R"({"k": "x"})"));
    // The store has loaded its value by now. With the file gone, any write at all would show as a
    // new file.
    fs::remove(path());
    store.set("x", "k");
    // Removing a key that has no value is not a change either.
    store.removeObject("absent");
    advance(store, 1.0);
    // With nothing pending, synchronize() reports success without making a file.
    EXPECT_TRUE(store.synchronize());
    EXPECT_FALSE(fs::exists(path()));
}

TEST_F(UserDefaultsTest, WritesAreAtomicForConcurrentReaders) {
    UserDefaults store(path());
    // The first version is saved before the reader starts, so a file that does not exist yet
    // cannot be counted as torn.
    store.set(std::string(65536, 'a'), "blob");
    ASSERT_TRUE(store.synchronize());

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            // The last argument turns parse errors into a discarded value. An exception leaving
            // this thread would end the whole process.
            auto json = nlohmann::json::parse(readFile(path()), nullptr, false);
            ++reads;
            // The order of the checks matters: looking up "blob" in something that is not an
            // object would throw.
            if (json.is_discarded() || !json.is_object() || !json["blob"].is_string()) {
                ++torn;
                continue;
            }
            std::string blob = json["blob"].get<std::string>();
            // Each version is one letter repeated 65536 times, so a mixture of two versions shows
            // as a letter that differs from the first, and a cut one shows in the size.
            if (blob.size() != 65536 || blob.find_first_not_of(blob[0]) != std::string::npos) ++torn;
        }
    });
    for (int i = 1; i < 60; ++i) {
        // Neighbouring versions differ in their letter: 1 gives b, 25 gives z, and 26 starts again
        // at a.
        store.set(std::string(65536, static_cast<char>('a' + i % 26)), "blob");
        ASSERT_TRUE(store.synchronize());
    }
    done = true;
    reader.join();
    // Without a single read, the zero torn files below would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    // No temporary files are left beside it.
    int entries = 0;
    // Counts everything in the folder; the one entry expected is the defaults file itself.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path(path()).parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(UserDefaultsTest, FailedWriteKeepsTheChangesAndSaysSo) {
    // A plain file stands where the store wants its folder, so the folder cannot be made whatever
    // rights the test runs with.
    std::string blocker = writeFile("blocker", "a file where the folder should be");
    // Declared before the store, so it still captures when the destructor tries the pending write
    // again and fails.
    ScopedLogCapture logs;
    UserDefaults store(blocker + "/defaults.json");
    store.set(1, "a");
    EXPECT_FALSE(store.synchronize());
    EXPECT_TRUE(logs.contains("Cannot write the user defaults"));
    // The failed save leaves the value readable in memory.
    EXPECT_EQ(store.integerForKey("a"), 1);
    // The file in the way must not be replaced by a folder.
    EXPECT_EQ(readFile(blocker), "a file where the folder should be");
}

// ---- Bad input

TEST_F(UserDefaultsTest, CorruptFileIsKeptAsideAndTheStoreStartsFromDefaults) {
    struct Case {
        const char* name;
        std::string contents;
    };
    const std::vector<Case> cases = {
        {"torn", R"({"a": 1, "b": "unfinis)"},
        {"empty", ""},
        {"top-level array", "[1, 2]"},
        {"top-level text", "\"text\""},
        {"binary", std::string("\x00\xff\x13{", 4)},
        // Deeper than any JSON the system reads: decoding it would recurse off the stack.
        {"nested 20,000 deep", "{\"x\": " + std::string(20000, '[') + std::string(20000, ']') + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the kept copy and the new file of the case before, so that the count of copies
        // below starts at none.
        fs::remove_all(fs::path(path()).parent_path());
        writeFile(path(), c.contents);
        ScopedLogCapture logs;
        {
            UserDefaults store(path());
            // The torn file contains "a": 1 in its readable part. Reading 7 shows that nothing is
            // salvaged from a damaged file.
            store.registerDefaults({{"a", 7}});
            EXPECT_EQ(store.integerForKey("a"), 7);
            EXPECT_EQ(store.objectForKey("b"), std::nullopt);
            EXPECT_TRUE(logs.contains("Kept the damaged user defaults"));

            auto copies = corruptCopies();
            ASSERT_EQ(copies.size(), 1u);
            // The copy must hold the damaged contents byte for byte, so that a user can still
            // recover something by hand.
            EXPECT_EQ(readFile(copies[0]), c.contents);
            // The file was moved and not copied, which leaves the path free for the next write.
            EXPECT_FALSE(fs::exists(path()));

            store.set(1, "fresh");
        }
        // The store above wrote on destruction, and this one must load that file like any other.
        EXPECT_EQ(UserDefaults(path()).integerForKey("fresh"), 1);
        // Still one copy: the new file was good, so loading it put nothing aside.
        EXPECT_EQ(corruptCopies().size(), 1u);
    }
}

TEST_F(UserDefaultsTest, AKeyOfTheWrongShapeDoesNotLoseTheOthers) {
    // Five entries have a shape that no value can have, and two are good. In "badInside" only the
    // second element is malformed, yet the whole key reads as absent, its 1 included.
    writeFile(path(), R"({
        "good": 1,
        "null": null,
        "badData": {"$data": 5},
        "badBase64": {"$data": "***"},
        "badDate": {"$date": "yesterday"},
        "badInside": [1, {"$date": null}],
        "alsoGood": {"$date": 2.5}
    })");
    ScopedLogCapture logs;
    UserDefaults store(path());
    EXPECT_EQ(store.integerForKey("good"), 1);
    EXPECT_EQ(store.dateForKey("alsoGood"), Date(2.5));
    for (const char* key : {"null", "badData", "badBase64", "badDate", "badInside"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(store.objectForKey(key), std::nullopt);
        // Each bad entry is logged by its key, so that a reader of the log can find it in the
        // file.
        EXPECT_TRUE(logs.contains(key));
    }
    // The file as a whole is valid JSON with an object on top, so it is not moved aside.
    EXPECT_TRUE(corruptCopies().empty());

    // Entries the reader does not understand are written back as they were read; a key that is set
    // or removed drops its old entry.
    store.set(2, "good");
    store.set("now a text", "badData");
    // The key reads as absent already, but its entry is still kept for writing back. Removing it
    // has to drop that entry too.
    store.removeObject("badDate");
    ASSERT_TRUE(store.synchronize());
    auto json = nlohmann::json::parse(readFile(path()));
    EXPECT_EQ(json["good"], 2);
    // contains() is asked first because a lookup with [] would insert a null for a missing key,
    // and the second check would then pass for a lost entry.
    EXPECT_TRUE(json.contains("null") && json["null"].is_null());
    EXPECT_EQ(json["badBase64"], nlohmann::json({{"$data", "***"}}));
    EXPECT_EQ(json["badInside"], nlohmann::json::parse(R"([1, {"$date": null}])"));
    EXPECT_EQ(json["badData"], "now a text");
    EXPECT_FALSE(json.contains("badDate"));
}

TEST_F(UserDefaultsTest, TextsThatAreNotUTF8RoundTripByteForByte) {
    // The length of 11 is needed for the text with a NUL inside, since a plain literal would end
    // at that NUL. The two texts that begin with the marker must be escaped themselves, or they
    // could not be told from encoded bytes.
    const std::vector<std::string> texts = {
        "/home/u/caf\xe9.txt",                       // Latin-1
        "\xed\xa0\x80 lone surrogate",              // a surrogate encoded as UTF-8 (not valid)
        std::string("nul\0inside\xff", 11),
        "$bytes:a text that starts with the marker",
        "$bytes:QUJD",                                // the marker with valid Base64 after it
        "caf\xc3\xa9 (already UTF-8)",
    };
    {
        UserDefaults store(path());
        for (const auto& text : texts) {
            store.set(text, text);                                // as a key and as a value
            // Puts the text one level down as well, as a dictionary key and as an array element,
            // so that nested values go through the same encoding.
            store.set(Dictionary{{text, Array{text}}}, "nested " + text);
        }
        ASSERT_TRUE(store.synchronize());
    }
    // The file is JSON every reader takes; texts of valid UTF-8 are written as they stand.
    auto json = nlohmann::json::parse(readFile(path()));
    // Valid UTF-8 appears in the file unchanged, both as the key and as the value.
    EXPECT_EQ(json["caf\xc3\xa9 (already UTF-8)"], "caf\xc3\xa9 (already UTF-8)");
    UserDefaults reopened(path());
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(reopened.stringForKey(text), text);
        EXPECT_EQ(reopened.objectForKey("nested " + text), DefaultsValue(Dictionary{{text, Array{text}}}));
    }
}

TEST_F(UserDefaultsTest, TemporaryFilesOfAnInterruptedWriteAreRemovedAtLoad) {
    const std::string folder = fs::path(path()).parent_path();
    const std::string stale = writeFile(folder + "/.defaults.json.tmp-Ab12Cd", "{\"half\": ");
    const std::string fresh = writeFile(folder + "/.defaults.json.tmp-Ef34Gh", "{");  // a write going on now
    const std::string other = writeFile(folder + "/.other.json.tmp-Ij56Kl", "{");     // not this store's
    const std::string longer = writeFile(folder + "/.defaults.json.tmp-Ab12Cd-mine", "{");
    // Access time and modification time, both an hour back and so well beyond the minute after
    // which a temporary file counts as left over.
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    // "other" and "longer" are made just as old as the stale file, so only their names can save
    // them. "fresh" keeps its present time, so only its age can.
    for (const auto& file : {stale, other, longer}) ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
    writeFile(path(), R"({"a": 1})");

    UserDefaults store(path());
    EXPECT_EQ(store.integerForKey("a"), 1);
    EXPECT_FALSE(fs::exists(stale));
    for (const auto& file : {fresh, other, longer}) EXPECT_TRUE(fs::exists(file)) << file;
}

TEST_F(UserDefaultsTest, ASymbolicLinkToTheFileStaysALink) {
    const std::string target = writeFile("dotfiles/lumbra/defaults.json", R"({"a": 1})");
    fs::create_directories(fs::path(path()).parent_path());
    // A relative link is resolved from the folder it lies in, and two levels up from there is the
    // home folder.
    fs::create_symlink("../../dotfiles/lumbra/defaults.json", path());
    {
        UserDefaults store(path());
        EXPECT_EQ(store.integerForKey("a"), 1);
        store.set(2, "a");
        ASSERT_TRUE(store.synchronize());
    }
    // Renaming the temporary file onto this path would have put a plain file in the link's place.
    EXPECT_TRUE(fs::is_symlink(path()));
    // The new value has to be in the file the link points to.
    EXPECT_EQ(nlohmann::json::parse(readFile(target))["a"], 2);
}

// The exit handler of the standard store saves once more at exit. When that save fails, it logs
// through a logger that must still be alive then (a function-local static made after the handler
// was registered is destroyed before the handler runs: a use after free).
std::atomic<int> g_failedSavesLogged{0};

// Body of the child process: makes a save fail once on request and once more at exit, and turns
// the number of logged failures into the exit code.
[[noreturn]] void failEverySaveAndExit() {
    // Runs last (registered first): the process ends with 0 only when both failed saves were logged
    // with the file's path.
    std::atexit([] { std::_Exit(g_failedSavesLogged.load() == 2 ? 0 : 3); });
    const std::string expected = "Cannot write the user defaults to " + UserDefaults::standardFilePath();
    // The text is captured by value, so the sink does not depend on this function's locals.
    // Messages that do not begin with this path's failure text are not counted.
    Logger::setSink([expected](const LogEntry& entry) {
        if (entry.message.starts_with(expected)) ++g_failedSavesLogged;
    });
    UserDefaults& store = UserDefaults::standard();  // no file yet: loads without a word
    // A full disk, even for root: every write of a byte to a file fails (EFBIG).
    ::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, a write past the limit returns an error. Its default action would
    // end the process before anything was logged.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &none);
    store.set(1, "first");
    store.synchronize();  // fails and logs: the logger is made from here on
    // Gives the exit handler something new to save, on top of the first change that is still
    // pending.
    store.set(2, "second");
    // std::exit runs the registered handlers in reverse order: first the store's save, then the
    // lambda that checks the count.
    std::exit(0);  // the exit handler's save fails as well and logs
}

TEST(UserDefaultsExitTest, AFailedFinalSaveAtExitIsLoggedSafely) {
    // The child runs in a process of its own, started afresh: a child forked from this process,
    // whose earlier tests left pool threads running, may not start threads itself (the thread
    // sanitizer ends such a child), and the store's saves do. Whatever a sanitizer says in it
    // fails the test rather than passing unseen.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Code 0 comes only from the handler that found exactly two logged failures. The last argument
    // is matched against what the child wrote to its error output.
    EXPECT_EXIT(failEverySaveAndExit(), ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("Sanitizer")));
}

// The start-up reads the standard store on a worker while the main thread brings Qt up; the main
// thread's first use meets that read under way. Both get the one store, read once, and the store
// still writes at the event loop's end. In a fresh process, where the store is not made yet.
[[noreturn]] void prepareOnAWorkerWhileTheMainThreadUsesIt() {
    // Written before the worker starts, so whichever thread makes the store finds the value 7.
    writeFile(UserDefaults::standardFilePath(), R"({"kept": 7})");
    std::thread worker([] { UserDefaults::prepareStandard(); });
    // Races with the worker on purpose: this call may make the store itself, wait for the
    // worker's, or find it made.
    UserDefaults& store = UserDefaults::standard();
    worker.join();
    UserDefaults::prepareStandard();  // made already: reads nothing again
    if (&store != &UserDefaults::standard() || store.integerForKey("kept") != 7) std::_Exit(2);
    store.set(8, "kept");
    // The event loop's end writes the change; the exit handlers are skipped below.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    // The quit is queued rather than called directly, because a quit before the loop runs would
    // have no effect. The loop takes it up, ends, and aboutToQuit triggers the save.
    QCoreApplication::exec();
    const auto written = nlohmann::json::parse(readFile(UserDefaults::standardFilePath()));
    // A missing key counts as 0 and so ends in code 3.
    std::_Exit(written.value("kept", 0) == 8 ? 0 : 3);
}

TEST(UserDefaultsStartupTest, PreparedOnAWorkerWhileTheMainThreadUsesItIsOneStoreWrittenAtQuit) {
    // This style starts the test program anew for the child, so the standard store has not been
    // made there by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(prepareOnAWorkerWhileTheMainThreadUsesIt(), ::testing::ExitedWithCode(0),
                ::testing::Not(::testing::HasSubstr("Sanitizer")));
}

// ---- Change signals

TEST_F(UserDefaultsTest, KeyPublisherFiresForItsKeyOnlyOnTheMainQueue) {
    UserDefaults store(path());
    // Registered before anyone subscribes, so that removing "a" later has a value to fall back to.
    store.registerDefaults({{"a", 0}});
    std::vector<std::optional<DefaultsValue>> aValues;
    std::vector<std::string> changedKeys;
    bool allOnMain = true;
    auto aSub = store.publisher("a").sink([&](const std::optional<DefaultsValue>& v) {
        allOnMain = allOnMain && isMainThread();
        aValues.push_back(v);
    });
    auto allSub = store.changes().sink([&](const std::string& key) { changedKeys.push_back(key); });

    store.set(1, "a");
    store.set(2, "b");
    store.set(1, "a");  // equal: no change
    EXPECT_TRUE(aValues.empty());  // never inline
    // Joined at once, so this change has a fixed place between the calls of the main thread.
    std::thread([&] { store.set(5, "a"); }).join();
    store.removeObject("a");  // back to the registered 0
    store.removeObject("b");
    test::drainMainQueue();

    // The removal is reported as the registered 0 and not as nullopt, because the signal carries
    // the effective value.
    EXPECT_EQ(aValues, (std::vector<std::optional<DefaultsValue>>{1, 5, 0}));
    // One entry for each real change: a to 1, b to 2, a to 5, a removed, b removed. The repeated
    // set(1, "a") is missing.
    EXPECT_EQ(changedKeys, (std::vector<std::string>{"a", "b", "a", "a", "b"}));
    EXPECT_TRUE(allOnMain);

    aSub.cancel();
    // The value changes, but the cancelled subscription must stay at its three.
    store.set(9, "a");
    test::drainMainQueue();
    EXPECT_EQ(aValues.size(), 3u);
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    {
        UserDefaults store(path());
        std::vector<std::thread> threads;
        // Four threads write 100 keys each under names of their own, such as "t2-57", so every one
        // of the 400 values must survive.
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&store, t] {
                for (int i = 0; i < 100; ++i) {
                    store.set(i, "t" + std::to_string(t) + "-" + std::to_string(i));
                    // Runs for i = 0, 25, 50 and 75, so that saves overlap with changes made by
                    // the other threads.
                    if (i % 25 == 0) store.synchronize();
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }
    // The block above ended with the store's destructor, which wrote whatever came after the last
    // synchronize().
    UserDefaults reopened(path());
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(reopened.integerForKey("t" + std::to_string(t) + "-" + std::to_string(i)), i);
}

// A writer busy with a long value (a save encoding a ledger of thousands of paths, a set comparing
// one with the stored ledger) is held where that work begins: another thread's reads and changes
// of other keys are done meanwhile, and the held writer's work is whole once it goes on.
TEST_F(UserDefaultsTest, AWriterBusyWithALongValueNeverKeepsOthersWaiting) {
    // The meeting point of the test and the held writer. Both flags are read and written under the
    // lock: the writer sets `reached`, the test sets `released`.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool reached = false, released = false;
    };
    // What the other thread read while the writer was held.
    struct Answers {
        std::optional<std::string> watched;
        std::optional<Array> ledger;
    };
    Array ledger;
    for (int i = 0; i < 2000; ++i) ledger.emplace_back("/home/u/Shoot/IMG_" + std::to_string(i) + ".jpg");
    // One entry more than the stored ledger, so setting it is a real change and must be compared
    // with the old one first.
    Array longer = ledger;
    longer.emplace_back("/home/u/Shoot/last.jpg");
    // A way to keep a writer busy, and how many entries the ledger has once that writer is done:
    // 2000 after the save, 2001 after the set.
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> write;
        std::size_t ledgerAfter;
    };
    const std::vector<Case> cases = {
        {"a save", [](UserDefaults& store) { EXPECT_TRUE(store.synchronize()); }, ledger.size()},
        {"a set of a longer ledger", [&](UserDefaults& store) { store.set(DefaultsValue(longer), "ledger"); }, longer.size()},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty store. Removing a file that is not there is no error.
        fs::remove(path());
        auto store = std::make_shared<UserDefaults>(path());
        // These two sets run before the seam is in place, so they are not held.
        store->set(DefaultsValue(ledger), "ledger");
        store->set("~/Documents", "watchList");
        auto gate = std::make_shared<Gate>();
        // The gate is captured by value, so it lives as long as the seam does. Waiting gives up
        // the gate's lock, which lets later writers pass through the early return, among them the
        // set of "shown" below.
        store->setWriterSeamForTesting([gate] {
            std::unique_lock hold(gate->lock);
            if (gate->reached) return;  // only the first writer is held
            gate->reached = true;
            gate->changed.notify_all();
            gate->changed.wait(hold, [&] { return gate->released; });
        });
        std::thread writer([store, &c] { c.write(*store); });
        bool reached;
        {
            std::unique_lock wait(gate->lock);
            // Bounded, so a writer that never gets to the seam fails the test instead of hanging
            // it. The predicate also covers a writer that arrived before this wait began.
            reached = gate->changed.wait_for(wait, test::scaled(std::chrono::seconds(10)), [&] { return gate->reached; });
        }
        auto answers = std::make_shared<Answers>();
        // The other thread is tried only when the writer is really held; otherwise its quick
        // answers would show nothing.
        const bool answered = reached && test::endsWithin(
                                             [store, answers] {
                                                 answers->watched = store->stringForKey("watchList");
                                                 // Reads the very value the held writer is working
                                                 // on, not just an unrelated key.
                                                 answers->ledger = store->arrayForKey("ledger");
                                                 store->set(true, "shown");
                                             },
                                             std::chrono::seconds(10));
        {
            std::lock_guard release(gate->lock);
            // The writer is let go and joined before anything is asserted. An assertion that
            // returned earlier would leave it waiting at the gate.
            gate->released = true;
            gate->changed.notify_all();
        }
        writer.join();
        ASSERT_TRUE(reached) << c.name << ": the writer never began its work";
        ASSERT_TRUE(answered) << c.name << ": another thread waited for the held writer";
        EXPECT_EQ(answers->watched, "~/Documents") << c.name;
        ASSERT_TRUE(answers->ledger) << c.name;
        // The reader gets the old ledger whole in both cases, because the longer one is not stored
        // until its comparison is over.
        EXPECT_EQ(answers->ledger->size(), ledger.size()) << c.name;
        EXPECT_EQ(store->arrayForKey("ledger")->size(), c.ledgerAfter) << c.name;
        // The change made while the writer was held must not be undone when that writer finishes.
        EXPECT_TRUE(store->boolForKey("shown")) << c.name;
        // The writer has been joined and the clock stands still, so no other write is running
        // while the seam is changed.
        store->setWriterSeamForTesting(nullptr);
        // In the save case "shown" was set after the snapshot was taken, so it is still pending
        // and needs this second save.
        ASSERT_TRUE(store->synchronize()) << c.name;
        UserDefaults reopened(path());
        EXPECT_EQ(reopened.arrayForKey("ledger")->size(), c.ledgerAfter) << c.name;
        EXPECT_TRUE(reopened.boolForKey("shown")) << c.name;
    }
}

}  // namespace
}  // namespace platform
