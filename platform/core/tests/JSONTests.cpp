/*
 * Pins down the exact text that the JSON coding writes and the values and errors it gives back
 * when reading. Structs take part through a static jsonFields() list that pairs each key with a
 * member; encodeJSON turns a value into text and decodeJSON goes the other way, while writeJSON
 * and parseJSON work on a bare JSON tree. Most expectations compare whole strings, so key order,
 * escaping and number format are all part of what is fixed. The last tests count the calls to a
 * stop callback to show how soon an unwanted run ends.
 */
#include "platform/core/JSONCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::Data;
using platform::Date;
using platform::decodeJSON;
using platform::encodeJSON;
using platform::JSON;
using platform::JSONDateStrategy;
using platform::URL;

namespace {

// 2024-01-01T00:00:00Z plus a quarter second.
const Date kDate(725760000.25);

struct Child {
    std::string name;
    int size = 0;
    static auto jsonFields() {
        return platform::jsonFields(platform::jsonField("name", &Child::name), platform::jsonField("size", &Child::size));
    }
    // Sample's defaulted comparison compares its vector of children, which needs this operator.
    bool operator==(const Child&) const = default;
};

// Gives one member to each kind of value under test. The order in jsonFields(), not that of the
// members, is what sets the order of the keys in the text.
struct Sample {
    std::string title;
    // A plain optional field: left out of the text when empty, and empty again after reading a
    // missing key or null.
    std::optional<int> count;
    Date created;
    Data payload;
    std::vector<Child> children;
    URL location;
    bool flag = false;
    static auto jsonFields() {
        using S = Sample;
        return platform::jsonFields(platform::jsonField("title", &S::title), platform::jsonField("count", &S::count),
                                    platform::jsonField("created", &S::created), platform::jsonField("payload", &S::payload),
                                    platform::jsonField("children", &S::children), platform::jsonField("location", &S::location),
                                    platform::jsonField("flag", &S::flag));
    }
    bool operator==(const Sample&) const = default;
};

// Leaves count unset and fills the rest with values that need care: a slash and quotes to escape,
// a space in a path, a folder URL that ends in a slash. The payload gives its length explicitly
// because its first byte is NUL, which would otherwise end the string at once.
Sample makeSample() {
    Sample s;
    s.title = "a/b \"q\"";
    s.created = kDate;
    s.payload = Data::fromString(std::string("\x00\x01\x02", 3));
    s.children = {{"x", 1}, {"y", 2}};
    s.location = URL::fileURLWithPath("/tmp/a b", true);
    s.flag = true;
    return s;
}

// Members that keep their defaults when missing, null or corrupt.
struct Settings {
    // These initial values are what the tests expect back when a key yields nothing usable, so
    // changing one means changing the expectations too.
    int days = 150;
    std::vector<std::string> names{"default"};
    Date seen = Date(1.0);
    static auto jsonFields() {
        return platform::jsonFields(platform::jsonFieldOr("days", &Settings::days), platform::jsonFieldOr("names", &Settings::names),
                                    platform::jsonFieldOr("seen", &Settings::seen));
    }
};

enum class Mode { collapse, expand };
// Anything but collapse is written as "expand", so a further enumerator would need its own case
// here and in modeFromRaw.
std::string modeRaw(Mode m) { return m == Mode::collapse ? "collapse" : "expand"; }
std::optional<Mode> modeFromRaw(const std::string& raw) {
    if (raw == "collapse") return Mode::collapse;
    if (raw == "expand") return Mode::expand;
    // An unknown text gives no value, which the decoder turns into an error at that element.
    return std::nullopt;
}

}  // namespace

// Stands outside the unnamed namespace because a specialization must be declared in a namespace
// enclosing the template. It must also come before the first use of the coding for Mode.
template <>
struct platform::JSONCoding<Mode> : platform::JSONRawValueCoding<Mode, &modeRaw, &modeFromRaw> {};

TEST(JSONTests, EncodesStructsInDeclarationOrderWithFoundationForms) {
    Sample s = makeSample();
    // The unset count has no key at all. The payload bytes 00 01 02 split into the six-bit groups
    // 0, 0, 4, 2, which are the base64 letters AAEC.
    EXPECT_EQ(encodeJSON(s).value(),
              R"({"title":"a\/b \"q\"","created":725760000.25,"payload":"AAEC",)"
              R"("children":[{"name":"x","size":1},{"name":"y","size":2}],"location":"file:\/\/\/tmp\/a%20b\/","flag":true})");

    // Once set, count appears at its place in jsonFields(), between title and created. An empty
    // vector, unlike an empty optional, is still written, as [].
    s.count = 3;
    s.children.clear();
    EXPECT_EQ(encodeJSON(s).value(),
              R"({"title":"a\/b \"q\"","count":3,"created":725760000.25,"payload":"AAEC","children":[],)"
              R"("location":"file:\/\/\/tmp\/a%20b\/","flag":true})");
}

TEST(JSONTests, DateStrategies) {
    struct Holder {
        Date at;
        static auto jsonFields() { return platform::jsonFields(platform::jsonField("at", &Holder::at)); }
    };
    const Holder h{kDate};
    EXPECT_EQ(encodeJSON(h).value(), R"({"at":725760000.25})");
    // Without milliseconds the quarter second is dropped from the text, so this form does not
    // round-trip kDate.
    EXPECT_EQ(encodeJSON(h, {.dates = JSONDateStrategy::iso8601}).value(), R"({"at":"2024-01-01T00:00:00Z"})");
    EXPECT_EQ(encodeJSON(h, {.dates = JSONDateStrategy::iso8601WithMilliseconds}).value(), R"({"at":"2024-01-01T00:00:00.250Z"})");
    EXPECT_EQ(encodeJSON(Holder{Date(0.0)}).value(), R"({"at":0})");

    // Either ISO strategy reads both text forms; a number is the wrong type for it.
    for (auto strategy : {JSONDateStrategy::iso8601, JSONDateStrategy::iso8601WithMilliseconds}) {
        // Exact equality holds because .25 has an exact binary form; a fraction such as .1 could
        // differ in its last bits.
        EXPECT_EQ(decodeJSON<Holder>(R"({"at":"2024-01-01T00:00:00.250Z"})", {strategy}).value().at, kDate);
        EXPECT_EQ(decodeJSON<Holder>(R"({"at":"2024-01-01T00:00:00Z"})", {strategy}).value().at, Date(725760000.0));
        EXPECT_FALSE(decodeJSON<Holder>(R"({"at":725760000})", {strategy}));
        auto bad = decodeJSON<Holder>(R"({"at":"yesterday"})", {strategy});
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().code(), platform::CocoaError::coderReadCorrupt);
    }
    EXPECT_EQ(decodeJSON<Holder>(R"({"at":725760000.25})").value().at, kDate);
}

TEST(JSONTests, OutputOptions) {
    // Keys are added out of order on purpose: unsorted output must keep the order of insertion.
    JSON tree = JSON::object();
    tree["b10"] = 1;
    tree["B2"] = JSON::array({1, 2});
    tree["a/x"] = "p/q";
    tree["_"] = JSON::object();
    EXPECT_EQ(platform::writeJSON(tree).value(), R"({"b10":1,"B2":[1,2],"a\/x":"p\/q","_":{}})");
    EXPECT_EQ(platform::writeJSON(tree, {.withoutEscapingSlashes = true}).value(), R"({"b10":1,"B2":[1,2],"a/x":"p/q","_":{}})");
    // Sorting ignores case and compares digits as numbers. By plain bytes "B2" would come first of
    // all, and even ignoring case "b10" would precede "B2", because '1' is less than '2'.
    EXPECT_EQ(platform::writeJSON(tree, {.sortedKeys = true}).value(), R"({"_":{},"a\/x":"p\/q","B2":[1,2],"b10":1})");
    // The pretty form puts a space on both sides of the colon and a blank line inside an empty
    // object, whereas an empty container in compact form stays closed up.
    EXPECT_EQ(platform::writeJSON(tree, {.prettyPrinted = true, .sortedKeys = true}).value(),
              "{\n"
              "  \"_\" : {\n\n  },\n"
              "  \"a\\/x\" : \"p\\/q\",\n"
              "  \"B2\" : [\n"
              "    1,\n"
              "    2\n"
              "  ],\n"
              "  \"b10\" : 1\n"
              "}");
    EXPECT_EQ(encodeJSON(std::vector<int>{}).value(), "[]");
    EXPECT_EQ(encodeJSON(std::string("tab\t\"q\" \\ \x01 \xC3\xA9")).value(), R"("tab\t\"q\" \\ \u0001 )" "\xC3\xA9\"");
}

TEST(JSONTests, NumbersPrintAsFoundationPrintsThem) {
    struct Case {
        double value;
        const char* text;
    };
    // The rows sit on both sides of the switch to exponent form: 0.0001 is plain but 1e-5 is not,
    // and 1e16 is written in full while 1e20 is not. A negative exponent has at least two digits,
    // as in 1e-05.
    const Case cases[] = {
        {0.0, "0"},       {1.0, "1"},           {-2.25, "-2.25"},    {0.1, "0.1"},     {0.0001, "0.0001"},
        {1e-5, "1e-05"},  {3e-7, "3e-07"},      {1e16, "10000000000000000"},         {1e20, "1e+20"},
        {1.5e300, "1.5e+300"},                  {123456789.125, "123456789.125"},  {725760000.0, "725760000"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeJSON(c.value).value(), c.text) << c.value;
    // A float must be printed at its own precision; widened to double first, it would show as
    // 0.10000000149011612.
    EXPECT_EQ(encodeJSON(0.1f).value(), "0.1");
    // The extreme 64-bit values need more digits than a double holds, so integers must not pass
    // through floating point on the way to text.
    EXPECT_EQ(encodeJSON(std::numeric_limits<std::int64_t>::min()).value(), "-9223372036854775808");
    EXPECT_EQ(encodeJSON(std::numeric_limits<std::uint64_t>::max()).value(), "18446744073709551615");
}

TEST(JSONTests, NonFiniteNumbersAndBadTextFailEncoding) {
    struct Holder {
        std::vector<double> values;
        static auto jsonFields() { return platform::jsonFields(platform::jsonField("values", &Holder::values)); }
    };
    auto nan = encodeJSON(Holder{{1.0, std::nan("")}});
    ASSERT_FALSE(nan);
    EXPECT_EQ(nan.error().domain(), "NSCocoaErrorDomain");
    EXPECT_EQ(nan.error().code(), platform::CocoaError::coderInvalidValue);
    // The message names the failing element by its path: the NaN is the second entry, hence index
    // 1.
    EXPECT_NE(nan.error().localizedDescription().find("values[1]"), std::string::npos) << nan.error().localizedDescription();
    EXPECT_FALSE(encodeJSON(Holder{{std::numeric_limits<double>::infinity()}}));
    EXPECT_FALSE(encodeJSON(Date(std::nan(""))));
    // The byte FF cannot occur in UTF-8, so the string has no valid JSON form.
    EXPECT_FALSE(encodeJSON(std::string("\xFF")));
    // A tree built by hand never went through encodeJSON, so the writer has to refuse the NaN
    // itself.
    EXPECT_FALSE(platform::writeJSON(JSON(std::nan(""))));
}

TEST(JSONTests, DecodesIgnoringUnknownKeysAndReadingNullAsAbsent) {
    Sample s = makeSample();
    auto back = decodeJSON<Sample>(encodeJSON(s).value());
    ASSERT_TRUE(back) << back.error().description();
    // Also proves that the key left out for the empty count reads back as an empty optional.
    EXPECT_EQ(back.value(), s);

    const char* text =
        R"({"extra":{"deep":[1,2]},"title":"t","count":null,"created":1.5,"payload":"","children":[],)"
        R"("location":"file:///x/y","flag":false,"more":null})";
    auto decoded = decodeJSON<Sample>(text);
    ASSERT_TRUE(decoded) << decoded.error().description();
    EXPECT_EQ(decoded.value().count, std::nullopt);
    EXPECT_EQ(decoded.value().created, Date(1.5));
    EXPECT_EQ(decoded.value().location, URL::fileURLWithPath("/x/y", false));

    // A missing optional is absent too.
    EXPECT_TRUE(decodeJSON<Sample>(R"({"title":"t","created":0,"payload":"","children":[],"location":"a","flag":true})"));
}

TEST(JSONTests, WrongTypesFailTheWholeDocumentWithTheCodingPath) {
    struct Case {
        const char* text;
        int code;
        const char* mention;
    };
    // Holds the members that stay valid, so each text built by doc() has its fault in title or
    // children. The payload case is spelled out in full because payload belongs to this shared
    // part.
    const char* base = R"("created":0,"payload":"","location":"a","flag":true)";
    auto doc = [&](const std::string& members) { return "{" + members + "," + base + "}"; };
    const std::string docs[] = {
        doc(R"("title":"t","count":"3","children":[])"),
        doc(R"("title":"t","children":[{"name":"a","size":1},{"name":"b","size":"big"}])"),
        doc(R"("children":[])"),
        doc(R"("title":null,"children":[])"),
        doc(R"("title":"t","children":[{"name":"a"}])"),
        doc(R"("title":"t","children":{})"),
        R"({"title":"t","created":0,"payload":"not base64!","children":[],"location":"a","flag":true})",
    };
    // Paired with docs by index, so both arrays must keep the same order and length. A missing key
    // or a null for a required field gives coderValueNotFound; a wrong type or undecodable content
    // gives coderReadCorrupt. For example, docs[1] has a text as the size of its second child, so
    // the message must contain children[1].size.
    const Case cases[] = {
        {nullptr, platform::CocoaError::coderReadCorrupt, "count"},
        {nullptr, platform::CocoaError::coderReadCorrupt, "children[1].size"},
        {nullptr, platform::CocoaError::coderValueNotFound, "\"title\""},
        {nullptr, platform::CocoaError::coderValueNotFound, "title"},
        {nullptr, platform::CocoaError::coderValueNotFound, "\"size\""},
        {nullptr, platform::CocoaError::coderReadCorrupt, "children"},
        {nullptr, platform::CocoaError::coderReadCorrupt, "payload"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(docs[i]);
        auto result = decodeJSON<Sample>(docs[i]);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(result.error().code(), cases[i].code);
        EXPECT_NE(result.error().localizedDescription().find(cases[i].mention), std::string::npos)
            << result.error().localizedDescription();
    }
}

TEST(JSONTests, TextThatIsNotJSONFails) {
    // In turn: no text, an unclosed object, a trailing comma, a cut-off literal, a surplus brace
    // after a complete document, and invalid UTF-8 inside a string.
    for (const char* text : {"", "{", "[1,]", "nul", "{\"a\":1}}", "\"\xFF\""}) {
        SCOPED_TRACE(text);
        auto result = decodeJSON<std::map<std::string, int>>(text);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code(), platform::CocoaError::coderReadCorrupt);
        // The parser's own error sits beneath the decoding error. The assertion comes first
        // because the next line dereferences it.
        ASSERT_TRUE(result.error().underlying());
        EXPECT_EQ(result.error().underlying()->code(), platform::CocoaError::propertyListReadCorrupt);
    }
    // Nesting is limited to 512 levels, as Foundation limits it; brackets inside strings do not count.
    EXPECT_TRUE(platform::parseJSON(std::string(512, '[') + std::string(512, ']')));
    EXPECT_FALSE(platform::parseJSON(std::string(513, '[') + std::string(513, ']')));
    // The 600 brackets and the escaped quote after them are all one string within one array, so
    // the real depth is 1.
    EXPECT_TRUE(platform::parseJSON("[\"" + std::string(600, '[') + "\\\"\"]"));
}

TEST(JSONTests, FieldsWithDefaultsKeepThemForMissingNullOrCorruptValues) {
    auto empty = decodeJSON<Settings>("{}").value();
    EXPECT_EQ(empty.days, 150);
    EXPECT_EQ(empty.names, std::vector<std::string>{"default"});

    auto nulls = decodeJSON<Settings>(R"({"days":null,"names":null})").value();
    EXPECT_EQ(nulls.days, 150);
    EXPECT_EQ(nulls.names, std::vector<std::string>{"default"});

    auto set = decodeJSON<Settings>(R"({"days":30,"names":["a","b"],"seen":2.5})").value();
    EXPECT_EQ(set.days, 30);
    EXPECT_EQ(set.names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(set.seen, Date(2.5));

    // Corrupt data (an unreadable date text, an integer out of range) keeps the default...
    auto corrupt = decodeJSON<Settings>(R"({"days":1e40,"seen":"never"})", {JSONDateStrategy::iso8601});
    ASSERT_TRUE(corrupt) << corrupt.error().description();
    // 1e40 is a proper JSON number, so its type is right, but no int can hold it; that counts as
    // corrupt and leaves 150 in place.
    EXPECT_EQ(corrupt.value().days, 150);
    EXPECT_EQ(corrupt.value().seen, Date(1.0));
    // ...but a wrong JSON type still fails.
    EXPECT_FALSE(decodeJSON<Settings>(R"({"days":"30"})"));
    // The same holds inside a container: a number among the names fails the document instead of
    // bringing back the default list.
    EXPECT_FALSE(decodeJSON<Settings>(R"({"names":[1]})"));
}

TEST(JSONTests, IntegersAreCheckedForRangeAndExactness) {
    // A fraction part of zero is accepted, since the value is still a whole number; 1.5 below is
    // refused, not rounded.
    EXPECT_EQ(decodeJSON<int>("1.0").value(), 1);
    EXPECT_EQ(decodeJSON<std::int64_t>("-9223372036854775808").value(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(decodeJSON<std::uint8_t>("255").value(), 255);
    EXPECT_FALSE(decodeJSON<std::uint8_t>("256"));
    EXPECT_FALSE(decodeJSON<unsigned>("-1"));
    EXPECT_FALSE(decodeJSON<int>("1.5"));
    // Booleans and numbers do not stand in for each other, in either direction.
    EXPECT_FALSE(decodeJSON<int>("true"));
    EXPECT_FALSE(decodeJSON<bool>("1"));
    // This is 2^63, one more than the largest int64_t, and must fail rather than wrap or round.
    EXPECT_FALSE(decodeJSON<std::int64_t>("9223372036854775808"));
    EXPECT_EQ(decodeJSON<double>("7").value(), 7.0);
}

TEST(JSONTests, CollectionsMapsAndRawValues) {
    EXPECT_EQ(encodeJSON(std::map<std::string, int>{{"b", 2}, {"a", 1}}).value(), R"({"a":1,"b":2})");
    // Integer keys become text but keep the map's numeric order; sorted as text, "10" would come
    // before "2".
    EXPECT_EQ(encodeJSON(std::map<int, std::string>{{2, "b"}, {10, "j"}}).value(), R"({"2":"b","10":"j"})");
    using IntKeyed = std::map<int, std::string>;
    EXPECT_EQ(decodeJSON<IntKeyed>(R"({"2":"b","10":"j"})").value(), (IntKeyed{{2, "b"}, {10, "j"}}));
    EXPECT_FALSE(decodeJSON<IntKeyed>(R"({"two":"b"})"));

    // Keys of any other type: an array alternating keys and values.
    const auto uuid = platform::UUID::fromString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").value();
    std::map<platform::UUID, Date> byId{{uuid, Date(5.0)}};
    const std::string alternating = encodeJSON(byId).value();
    EXPECT_EQ(alternating, R"(["E621E1F8-C36C-495A-93FC-0C247A3E6E5F",5])");
    EXPECT_EQ(decodeJSON<decltype(byId)>(alternating).value(), byId);
    // A key without its value makes the array's length odd, which must fail.
    EXPECT_FALSE(decodeJSON<decltype(byId)>(R"(["E621E1F8-C36C-495A-93FC-0C247A3E6E5F"])"));

    // Optionals inside arrays and dictionaries are written as null.
    EXPECT_EQ(encodeJSON(std::vector<std::optional<int>>{1, std::nullopt}).value(), "[1,null]");
    // Unlike an empty optional field of a struct, which is left out, an entry here keeps its key,
    // so the map's size survives.
    EXPECT_EQ(encodeJSON(std::map<std::string, std::optional<int>>{{"a", std::nullopt}}).value(), R"({"a":null})");
    EXPECT_EQ(decodeJSON<std::vector<std::optional<int>>>("[null,2]").value(), (std::vector<std::optional<int>>{std::nullopt, 2}));

    EXPECT_EQ(encodeJSON(std::set<std::string>{"b", "a"}).value(), R"(["a","b"])");
    EXPECT_EQ(encodeJSON(std::vector<URL>{URL::fileURLWithPath("/Users/a/Documents", true)}).value(),
              R"(["file:\/\/\/Users\/a\/Documents\/"])");

    EXPECT_EQ(encodeJSON(std::vector<Mode>{Mode::expand, Mode::collapse}).value(), R"(["expand","collapse"])");
    EXPECT_EQ(decodeJSON<std::vector<Mode>>(R"(["collapse"])").value(), std::vector<Mode>{Mode::collapse});
    auto unknown = decodeJSON<std::vector<Mode>>(R"(["collapse","sideways"])");
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().localizedDescription().find("[1]"), std::string::npos);
}

namespace {
// Uses jsonFieldOr on purpose: were a stop taken for a corrupt value, the decoding would succeed
// with empty rows and the test below would notice.
struct Rows {
    std::vector<std::vector<int>> rows;
    static auto jsonFields() { return platform::jsonFields(platform::jsonFieldOr("rows", &Rows::rows)); }
};
}  // namespace

// A decoding that is no longer wanted stops within a value of the parse or an element of the
// decoding, and fails as stopped, which no reader takes for damaged text (not even a field that
// keeps its default on a corrupt value).
TEST(JSONTests, AStopAskedForEndsTheParseAndTheDecodingAsStopped) {
    const std::string text = encodeJSON(Rows{std::vector<std::vector<int>>(1000, std::vector<int>{1, 2, 3})}).value();
    int questions = 0;
    platform::JSONDecodingOptions counting;
    // The comma operator counts the question and then answers false, so this run goes to the end
    // and yields the total.
    counting.stopWhen = [&] { return ++questions, false; };
    const auto whole = decodeJSON<Rows>(text, counting);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole.value().rows.size(), 1000u);
    // The parse's values and the decoding's elements.
    ASSERT_GT(questions, 8000);
    // The points cover the very first question, the parse (2000), the decoding after it (5000 and
    // 7000) and the last question of all.
    for (const int stopAfter : {0, 1, 2000, 5000, 7000, questions - 1}) {
        SCOPED_TRACE(stopAfter);
        int asked = 0;
        platform::JSONDecodingOptions options;
        options.stopWhen = [&] { return ++asked > stopAfter; };
        const auto decoded = decodeJSON<Rows>(text, options);
        ASSERT_FALSE(decoded);
        EXPECT_TRUE(platform::isJSONStopped(decoded.error())) << decoded.error().localizedDescription();
        // The first yes must be the last question: a higher count would mean that work went on
        // after the stop.
        EXPECT_EQ(asked, stopAfter + 1);
    }
    // Half the text is a real parse error and the next line a real type error. Neither may be
    // reported as stopped, even though a stop callback is set.
    EXPECT_FALSE(platform::isJSONStopped(decodeJSON<Rows>(text.substr(0, text.size() / 2), counting).error()));
    EXPECT_FALSE(platform::isJSONStopped(decodeJSON<Rows>(R"({"rows":[[1,"2"]]})", counting).error()));
}

// An encoding that is no longer wanted stops within an element, whether it is building the tree or
// writing the text, and says it failed rather than handing back part of a document.
TEST(JSONTests, AStopAskedForEndsTheEncodingAndTheWritingWithinAnElement) {
    const std::vector<std::vector<int>> rows(1000, std::vector<int>{1, 2, 3});
    for (const int stopAfter : {0, 1, 500}) {
        SCOPED_TRACE(stopAfter);
        int asked = 0;
        platform::JSONEncodingOptions options;
        options.stopWhen = [&] { return ++asked > stopAfter; };
        const auto text = encodeJSON(rows, options);
        EXPECT_FALSE(text);
        // One question per element up to the stop, the inner arrays' included: nothing after it.
        EXPECT_EQ(asked, stopAfter + 1);

        // The callback holds asked by reference, so resetting it lets the same options serve for
        // the writing alone. The tree is built without them and adds no questions.
        asked = 0;
        const JSON tree = JSON::parse(encodeJSON(rows).value());
        EXPECT_FALSE(platform::writeJSON(tree, options));
        EXPECT_EQ(asked, stopAfter + 1);
    }
    platform::JSONEncodingOptions never;
    never.stopWhen = [] { return false; };
    // A callback that never asks for a stop must leave the text unchanged.
    EXPECT_EQ(encodeJSON(rows, never).value(), encodeJSON(rows).value());
}
