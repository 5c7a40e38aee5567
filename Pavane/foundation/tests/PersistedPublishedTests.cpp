/*
 * Checks that a pavane::Published value stays in step with one key of a UserDefaults store.
 * Building a property reads the key, falls back to the given default where nothing usable is
 * stored, and writes the result back; assigning to it writes again. The fixture owns the store,
 * and restart() swaps it for a new one on the same file, so what is read afterwards has gone
 * through the disk. Properties built before a restart live in an inner block, because restart()
 * destroys the store they were given.
 */
#include "Pavane/foundation/PersistedPublished.h"

#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

enum class PavanePersistFruit { apple, pear };

}  // namespace

// Must stand before the first use of Published with this enum, since a specialisation has to be
// declared before it is needed. The nullopt for unknown text is what lets "banana" fall back to
// the default and "kiwi" drop out of a list.
template <>
struct basalt::RawRepresentable<PavanePersistFruit> {
    using RawValue = std::string;
    // Whatever is not apple becomes "pear", so a third enumerator needs its own branch here and in
    // fromRawValue, or it would come back as pear.
    static RawValue rawValue(PavanePersistFruit f) { return f == PavanePersistFruit::apple ? "apple" : "pear"; }
    static std::optional<PavanePersistFruit> fromRawValue(const RawValue& raw) {
        if (raw == "apple") return PavanePersistFruit::apple;
        if (raw == "pear") return PavanePersistFruit::pear;
        return std::nullopt;
    }
};

namespace {

using Fruits = std::vector<PavanePersistFruit>;

class PavanePersistTest : public ::testing::Test {
protected:
    std::string path = platform::test::tempHome() + "/persist/defaults.json";
    // Built from path, so it has to stay declared after it: members are initialised in order of
    // declaration.
    std::unique_ptr<platform::UserDefaults> store = std::make_unique<platform::UserDefaults>(path);

    // A new store on the same file, as the next launch makes.
    void restart() {
        // The new store is constructed before the assignment destroys the old one, so pending
        // values must reach the file first.
        store->synchronize();
        store = std::make_unique<platform::UserDefaults>(path);
    }
};

TEST_F(PavanePersistTest, DefaultIsWrittenAtOnceAndValuesSurviveARestart) {
    {
        pavane::Published<int64_t> count(5, "count", *store);
        EXPECT_EQ(count.get(), 5);
        EXPECT_EQ(store->integerForKey("count"), 5);
        count = 9;
        EXPECT_EQ(store->integerForKey("count"), 9);
    }
    restart();
    // The default is 5 again, so a 9 can come from nowhere but the file.
    pavane::Published<int64_t> again(5, "count", *store);
    EXPECT_EQ(again.get(), 9);
}

TEST_F(PavanePersistTest, EveryKindRoundTrips) {
    {
        pavane::Published<platform::URL> url(platform::URL::fileURLWithPath("/tmp/a"), "url", *store);
        url = platform::URL::fileURLWithPath("/srv/b c");
        pavane::Published<pavane::Color> color(pavane::Color(0, 0, 1), "color", *store);
        color = pavane::Color(1.0, 0.0, 0.0, 0.5);
        pavane::Published<Fruits> list(Fruits{}, "list", *store);
        list = Fruits{PavanePersistFruit::pear, PavanePersistFruit::apple};
        pavane::Published<PavanePersistFruit> one(PavanePersistFruit::apple, "one", *store);
        one = PavanePersistFruit::pear;
        pavane::Published<std::string> text("x", "text", *store);
        text = "hello";
        pavane::Published<bool> flag(false, "flag", *store);
        flag = true;
        pavane::Published<double> ratio(0.0, "ratio", *store);
        ratio = 2.5;
    }
    EXPECT_EQ(store->stringForKey("url"), "/srv/b c");
    EXPECT_EQ(store->stringForKey("color"), "#FF0000");
    EXPECT_EQ(store->stringForKey("list"), "pear|apple");
    EXPECT_EQ(store->stringForKey("one"), "pear");
    restart();
    // The default "/x" differs from the stored path, so a property that ignored the store would
    // fail here.
    EXPECT_EQ(pavane::Published<platform::URL>(platform::URL::fileURLWithPath("/x"), "url", *store).get().path(), "/srv/b c");
    // Opacity does not survive: the stored text has red, green and blue only.
    const pavane::Color color = pavane::Published<pavane::Color>(pavane::Color(), "color", *store).get();
    EXPECT_DOUBLE_EQ(color.red(), 1.0);
    EXPECT_DOUBLE_EQ(color.opacity(), 1.0);
    EXPECT_EQ(pavane::Published<Fruits>(Fruits{}, "list", *store).get(),
              (Fruits{PavanePersistFruit::pear, PavanePersistFruit::apple}));
    EXPECT_EQ(pavane::Published<PavanePersistFruit>(PavanePersistFruit::apple, "one", *store).get(), PavanePersistFruit::pear);
    EXPECT_EQ(pavane::Published<std::string>("x", "text", *store).get(), "hello");
    EXPECT_TRUE(pavane::Published<bool>(false, "flag", *store).get());
    EXPECT_DOUBLE_EQ(pavane::Published<double>(0.0, "ratio", *store).get(), 2.5);
}

TEST_F(PavanePersistTest, UnusableStoredValuesFallBackToTheDefault) {
    store->set("not a colour", "color");
    store->set(int64_t{7}, "text");
    store->set("banana", "one");
    pavane::Published<pavane::Color> color(pavane::Color::hex(0x00FF00), "color", *store);
    // 0xFF over 256 is 0.99609375, and 255 times that is about 254, or FE, which is the green part
    // of the text expected next.
    EXPECT_DOUBLE_EQ(color.get().green(), 0.99609375);
    EXPECT_EQ(store->stringForKey("color"), "#00FE00");  // the default, written back
    pavane::Published<std::string> text("dflt", "text", *store);
    EXPECT_EQ(text.get(), "dflt");
    pavane::Published<PavanePersistFruit> one(PavanePersistFruit::apple, "one", *store);
    EXPECT_EQ(one.get(), PavanePersistFruit::apple);
}

TEST_F(PavanePersistTest, ListReadingDropsEmptyAndRejectedPieces) {
    const std::pair<const char*, Fruits> cases[] = {
        {"apple||pear", {PavanePersistFruit::apple, PavanePersistFruit::pear}},
        {"pear|kiwi|apple|", {PavanePersistFruit::pear, PavanePersistFruit::apple}},
        {"", {}},  // any stored text counts: empty gives an empty list, not the default
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        store->set(stored, "fruits");
        // The default holds one apple, so the empty list of the last case cannot be mistaken for a
        // fallback.
        pavane::Published<Fruits> list(Fruits{PavanePersistFruit::apple}, "fruits", *store);
        EXPECT_EQ(list.get(), expected);
    }
}

TEST_F(PavanePersistTest, OnlyTheLaterPropertyWithAKeyKeepsWriting) {
    pavane::Published<int64_t> first(1, "shared", *store);
    pavane::Published<int64_t> second(2, "shared", *store);  // reads 1, writes 1 back
    EXPECT_EQ(second.get(), 1);
    // The second property has taken over the key, so this 10 stays out of the store, which keeps
    // the 1 written back by second.
    first = 10;
    EXPECT_EQ(store->integerForKey("shared"), 1);
    second = 20;
    EXPECT_EQ(store->integerForKey("shared"), 20);
}

TEST(PavanePersistUrlTest, RawValueIsThePath) {
    EXPECT_EQ(pavane::rawValue(platform::URL::fileURLWithPath("/a/b")), "/a/b");
    EXPECT_EQ(pavane::urlFromRawValue("/a/b").path(), "/a/b");
    EXPECT_TRUE(pavane::urlFromRawValue("rel/x").isFileURL());
}

}  // namespace
