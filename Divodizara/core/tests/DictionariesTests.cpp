/*
 * Checks the free functions on maps (remove, fill in, map, compare, build, measure), the JSON text
 * made from maps, and the decoding of single keys with a fallback. Ordered and hashed maps are
 * both used, since the container passed in also settles the container type that comes back.
 * Counter carries the fallback decoding: platform::decodeJSON reaches the JSONCoding
 * specialisation below, which hands the one key to divodizara::decode. The last tests separate
 * inputs that give the fallback from inputs that leave an error in the decoder.
 */
#include "Divodizara/core/Dictionaries.h"
#include "Divodizara/core/DictionaryCoding.h"

#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/JSONCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace divodizara;

namespace {

// A type that decodes its one field with a fallback default, as an application type would.
struct Counter {
    // Starts at 0 while the fallback below is 7, so a field that was never assigned can't pass for
    // one that got the default.
    int n = 0;
};

}  // namespace

// Has to be declared before the first decode of Counter and can't sit inside the unnamed
// namespace, which is why that one is closed above and opened again below.
template <>
struct platform::JSONCoding<Counter> {
    static void decode(JSONDecoder& decoder, const JSON& node, Counter& out) {
        // The name is qualified because a plain decode would find this struct's own three-argument
        // member and the call would not compile.
        out.n = divodizara::decode(decoder, node, "n", 7);
    }
};

namespace {

TEST(DictionaryHelpers, RemoveDropsOnlyAPresentKey) {
    std::map<std::string, int> dic{{"a", 1}, {"b", 2}};
    // An absent key changes nothing and is no error: the map must still equal its first state.
    remove(dic, "zz");
    EXPECT_EQ(dic, (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
    remove(dic, "a");
    EXPECT_EQ(dic, (std::map<std::string, int>{{"b", 2}}));
}

TEST(DictionaryHelpers, ItemCallsTheFactoryOnlyForAMissingKey) {
    std::unordered_map<std::string, int> dic{{"kept", 5}};
    std::vector<std::string> calls;
    // Records each key it is asked for and gives the key's length, so "four" becomes 4 and can't
    // be mistaken for the stored 5.
    auto factory = [&](const std::string& key) {
        calls.push_back(key);
        return static_cast<int>(key.size());
    };
    EXPECT_EQ(item(dic, "kept", factory), 5);
    EXPECT_EQ(item(dic, "four", factory), 4);
    // The second lookup must find the 4 stored by the first. If the value were made again, calls
    // would hold "four" twice.
    EXPECT_EQ(item(dic, "four", factory), 4);
    EXPECT_EQ(calls, std::vector<std::string>{"four"});
    EXPECT_EQ(dic.at("four"), 4);

    // The returned reference is the stored value.
    item(dic, "kept", factory) = 9;
    EXPECT_EQ(dic.at("kept"), 9);
}

TEST(DictionaryHelpers, MapValuesKeepsKeys) {
    const std::map<std::string, int> ordered{{"a", 1}, {"b", 2}};
    // The value type may change, here from int to text (1 becomes "10"), while the kind of map
    // stays as it was.
    EXPECT_EQ(mapValues(ordered, [](int v) { return std::to_string(v * 10); }),
              (std::map<std::string, std::string>{{"a", "10"}, {"b", "20"}}));
    const std::unordered_map<int, double> hashed{{1, 0.5}, {2, 1.5}};
    EXPECT_EQ(mapValues(hashed, [](double v) { return v > 1; }), (std::unordered_map<int, bool>{{1, false}, {2, true}}));
}

TEST(DictionaryHelpers, DiffGivesKeysOfOneSideAndChangedValues) {
    const std::unordered_map<std::string, int> mine{{"a", 1}, {"b", 2}};
    const std::unordered_map<std::string, int> theirs{{"b", 3}, {"c", 4}};
    // "a" is on one side only, "c" on the other, and "b" is in both with 2 against 3, so all three
    // count. Swapping the sides gives the same set.
    EXPECT_EQ(diff(mine, theirs), (std::unordered_set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(diff(theirs, mine), (std::unordered_set<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(diff(mine, mine).empty());

    const std::map<int, std::string> left{{1, "x"}, {2, "y"}};
    const std::map<int, std::string> right{{1, "x"}, {2, "z"}};
    // Key 1 has "x" on both sides and drops out. An ordered map gives a std::set, a hashed one a
    // std::unordered_set.
    EXPECT_EQ(diff(left, right), (std::set<int>{2}));
}

TEST(DictionaryHelpers, DictionaryFromKeysWithOneValue) {
    // With no dictionary type named, the result is a std::unordered_map from the key type to the
    // value's type.
    const auto dic = dictionary(std::vector<std::string>{"x", "y", "z"}, 0);
    EXPECT_EQ(dic, (std::unordered_map<std::string, int>{{"x", 0}, {"y", 0}, {"z", 0}}));
    EXPECT_TRUE(dictionary(std::vector<int>{}, std::string("v")).empty());
    // A repeated key keeps one entry; another dictionary type can be named.
    EXPECT_EQ((dictionary<std::map<int, bool>>(std::vector<int>{3, 1, 3}, true)), (std::map<int, bool>{{1, true}, {3, true}}));
}

TEST(DictionaryHelpers, SizeInBytesCountsObjectsOnly) {
    struct Payload {
        double values[5];
    };
    std::unordered_map<int, std::shared_ptr<Payload>> objects{{1, std::make_shared<Payload>()},
                                                              {2, std::make_shared<Payload>()}};
    // Counts the objects pointed to, not the pointers: two payloads of five doubles, which is 2 *
    // 40 = 80 bytes where a double has 8.
    EXPECT_EQ(sizeInBytes(objects), 2 * sizeof(Payload));
    EXPECT_EQ(sizeInBytes(std::map<std::string, int>{{"a", 1}}), 0u);
    // A std::string value adds nothing either, however long its text is.
    EXPECT_EQ(sizeInBytes(std::map<std::string, std::string>{{"a", "long text"}}), 0u);
}

TEST(DictionaryHelpers, LazyDictionariesCarryEntriesAndGetters) {
    LazyDic<std::string, int> lazy({{"a", 1}}, [](const std::string& key) { return static_cast<int>(key.size()); });
    EXPECT_EQ(lazy.dic.at("a"), 1);
    // "abc" is not among the entries; the getter is called directly and answers from the key
    // alone.
    EXPECT_EQ(lazy.getter("abc"), 3);

    ResultLazyDic<int, std::string> results([](const int& key) -> platform::Result<std::string> {
        // Either branch converts to the Result: an Error makes a failure, a text makes a success.
        if (key < 0) return platform::Error("Test", 1, "negative");
        return std::to_string(key);
    });
    EXPECT_TRUE(results.dic.empty());
    EXPECT_EQ(results.getter(4).value(), "4");
    EXPECT_TRUE(results.getter(-1).isFailure());
}

TEST(DictionaryJSON, TextInTheEncodersDefaultForm) {
    EXPECT_EQ(asJSONStr(std::map<std::string, int>{{"a", 1}, {"b", 2}}), R"({"a":1,"b":2})");
    EXPECT_EQ(asJSONStr(std::map<int, std::string>{{1, "x/y"}}), R"({"1":"x\/y"})");
    // Keys that are neither text nor integers give alternating keys and values.
    EXPECT_EQ(asJSONStr(std::map<double, bool>{{1.5, true}}), "[1.5,true]");
    // A date is written as a plain number in this form, and Date(0) as 0.
    EXPECT_EQ(asJSONStr(std::map<std::string, platform::Date>{{"d", platform::Date(0)}}), R"({"d":0})");
    // Data becomes base64 text: the two bytes of "hi" give "aGk=".
    EXPECT_EQ(asJSONStr(std::map<std::string, platform::Data>{{"b", platform::Data::fromString("hi")}}), R"({"b":"aGk="})");
    EXPECT_EQ(asJSONStrR(std::map<std::string, int>{}).value(), "{}");
}

TEST(DictionaryJSON, EncodingFailureGivesNothingOrTheEncoderError) {
    // JSON has no form for NaN, so one such value fails the whole map. asJSONStr then gives
    // nothing, while asJSONStrR keeps the encoder's error.
    const std::map<std::string, double> bad{{"x", std::nan("")}};
    EXPECT_EQ(asJSONStr(bad), std::nullopt);
    auto result = asJSONStrR(bad);
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().code(), platform::CocoaError::coderInvalidValue);
}

TEST(DecodingWithDefaults, MissingNullOrCorruptGiveTheDefault) {
    struct Case {
        const char* json;
        int expected;
    };
    const Case cases[] = {
        {R"({"n":3})", 3},
        {R"({"n":null})", 7},
        {R"({})", 7},
        {R"({"n":3.5})", 7},        // not an integer: corrupt
        {R"({"n":1e30})", 7},       // out of range: corrupt
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto decoded = platform::decodeJSON<Counter>(c.json);
        // Decoding as a whole must succeed even for the corrupt numbers: the fallback replaces the
        // error and does not accompany it.
        ASSERT_TRUE(decoded.isSuccess()) << decoded.error().localizedDescription();
        EXPECT_EQ(decoded.value().n, c.expected);
    }
}

TEST(DecodingWithDefaults, TypeMismatchAndNonObjectsArePassedOn) {
    // The first text has the key with a value of the wrong type; the other two are no objects, so
    // there is no key to look up.
    for (const char* json : {R"({"n":"3"})", R"([1,2])", R"("text")"}) {
        SCOPED_TRACE(json);
        // A new decoder for each text, since failureKind is read from the decoder after the call
        // and must belong to this text.
        platform::JSONDecoder decoder;
        auto decoded = decoder.decode<Counter>(json);
        ASSERT_TRUE(decoded.isFailure());
        EXPECT_EQ(decoder.failureKind(), platform::JSONDecoder::ErrorKind::typeMismatch);
        EXPECT_EQ(decoded.error().code(), platform::CocoaError::coderReadCorrupt);
    }
    // A null top value is not a keyed object either: the decoder's error, not the default.
    platform::JSONDecoder decoder;
    EXPECT_TRUE(decoder.decode<Counter>("null").isFailure());
    EXPECT_EQ(decoder.failureKind(), platform::JSONDecoder::ErrorKind::valueNotFound);
}

TEST(DecodingWithDefaults, KeyedContainerDecodesSeveralKeys) {
    auto json = platform::parseJSON(R"({"name":"x","size":null})").value();
    platform::JSONDecoder decoder;
    auto keyed = KeyedDecodingContainer::container(decoder, json);
    ASSERT_TRUE(keyed.has_value());
    // The type is named because the fallback is a character literal; for "size" below it follows
    // from the int 12.
    EXPECT_EQ(keyed->decode<std::string>("name", "none"), "x");
    EXPECT_EQ(keyed->decode("size", 12), 12);
    EXPECT_EQ(keyed->decode<std::vector<int>>("list", {1}), std::vector<int>{1});
    // Neither the null size nor the absent list may leave a failure behind in the decoder that the
    // container works on.
    EXPECT_FALSE(decoder.failed());
}

}  // namespace
