/*
 * Tests settings properties over a ConfigUserDefaults bound to a defaults file under a temporary
 * home. The fixture shares one UserDefaults object between the properties and the test, so a test
 * can plant raw values or inspect what a property wrote. The cases go from defaults and wrongly
 * typed values through enumeration coding to change delivery. Channel handlers run on the main
 * queue, so the tests call drainMainQueue before checking what arrived.
 */
#include "platform/basalt/ConfigPropertyEnum.h"
#include "platform/basalt/ConfigUserDefaults.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/futures/Executor.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

enum class Mode { compact, large };
enum class Level { low = 0, high = 2 };

}  // namespace

template <>
struct basalt::RawRepresentable<Mode> {
    using RawValue = std::string;
    // These texts must match the ones fromRawValue compares with, or a stored Mode would read back
    // as the default.
    static RawValue rawValue(Mode m) { return m == Mode::compact ? "compact" : "large"; }
    static std::optional<Mode> fromRawValue(const RawValue& raw) {
        if (raw == "compact") return Mode::compact;
        if (raw == "large") return Mode::large;
        return std::nullopt;
    }
};

template <>
struct basalt::RawRepresentable<Level> {
    using RawValue = int64_t;
    static RawValue rawValue(Level l) { return static_cast<int64_t>(l); }
    // Raw values 0 and 2 name a Level; a stored 1 or 7 gives nothing, and the property then falls
    // back to its default.
    static std::optional<Level> fromRawValue(const RawValue& raw) {
        if (raw == 0) return Level::low;
        if (raw == 2) return Level::high;
        return std::nullopt;
    }
};

namespace {

using platform::DefaultsValue;
using platform::test::drainMainQueue;

class ConfigPropertyTests : public ::testing::Test {
protected:
    // Declared before store, which is built from it. Writing through this pointer changes the
    // store without going through a property.
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/config/defaults.json");
    std::shared_ptr<basalt::ConfigUserDefaults> store = std::make_shared<basalt::ConfigUserDefaults>(defaults);
    platform::ScopedManualClock clock;
};

TEST_F(ConfigPropertyTests, ReadsTheDefaultUntilAValueIsStoredThenTheStoredValue) {
    basalt::ConfigProperty<std::string> text{"text", "fallback", store};
    basalt::ConfigProperty<bool> flag{"flag", true, store};
    basalt::ConfigProperty<double> days{"days", 150.0, store};

    EXPECT_EQ(text.value(), "fallback");
    EXPECT_TRUE(flag.value());
    EXPECT_EQ(days.value(), 150.0);
    EXPECT_FALSE(defaults->objectForKey("text")) << "reading must not store the default";

    // Empty text and false are real values, not absence: they must win over the defaults
    // "fallback" and true.
    text.setValue("");
    flag.setValue(false);
    days.setValue(7.5);
    EXPECT_EQ(text.value(), "");
    EXPECT_FALSE(flag.value());
    EXPECT_EQ(days.value(), 7.5);
    EXPECT_EQ(defaults->objectForKey("days"), DefaultsValue(7.5));

    // A second object on the same key sees the same value at once.
    basalt::ConfigProperty<double> again{"days", 150.0, store};
    EXPECT_EQ(again.value(), 7.5);
}

TEST_F(ConfigPropertyTests, StoredValuesOfAnotherKindReadAsTheDefault) {
    defaults->set(DefaultsValue::Array{DefaultsValue(1)}, "text");
    defaults->set("yes", "flag");
    defaults->set(int64_t(30), "days");  // a whole number typed into the file by hand
    defaults->set(int64_t(7), "level");
    defaults->set("huge", "mode");

    EXPECT_EQ((basalt::ConfigProperty<std::string>{"text", "d", store}.value()), "d");
    // The default is false, so reading the text "yes" as true would fail here.
    EXPECT_FALSE((basalt::ConfigProperty<bool>{"flag", false, store}.value()));
    // A double property accepts a stored integer: 30 reads as 30.0, not as the default 150.
    EXPECT_EQ((basalt::ConfigProperty<double>{"days", 150.0, store}.value()), 30.0);
    // 7 has the right stored type, but fromRawValue(7) gives nothing, so the default is read. The
    // text "huge" fails the same way for Mode.
    EXPECT_EQ((basalt::ConfigPropertyEnum<Level>{"level", Level::high, store}.value()), Level::high);
    EXPECT_EQ((basalt::ConfigPropertyEnum<Mode>{"mode", Mode::large, store}.value()), Mode::large);
}

TEST_F(ConfigPropertyTests, EnumerationsAreStoredAsTheirRawValues) {
    basalt::ConfigPropertyEnum<Mode> mode{"mode", Mode::large, store};
    basalt::ConfigPropertyEnum<Level> level{"level", Level::low, store};
    mode.setValue(Mode::compact);
    level.setValue(Level::high);
    EXPECT_EQ(defaults->objectForKey("mode"), DefaultsValue("compact"));
    EXPECT_EQ(defaults->objectForKey("level"), DefaultsValue(int64_t(2)));
    EXPECT_EQ(mode.value(), Mode::compact);
    EXPECT_EQ(level.value(), Level::high);
}

TEST_F(ConfigPropertyTests, ChannelDeliversEveryNewValueInOrderOnTheMainQueue) {
    basalt::ConfigProperty<double> days{"days", 150.0, store};
    basalt::ConfigProperty<double> other{"days", 150.0, store};
    std::vector<double> seen;
    auto channel = days.channel();
    channel.onUpdate(platform::Executor::main(), [&](const double& d) { seen.push_back(d); });

    // The writes are 10, 10, 20, 30 and the handler must see 10, 20, 30: pending changes queue up
    // instead of collapsing into the latest one.
    days.setValue(10);
    days.setValue(10);  // no change: not delivered again
    other.setValue(20);  // another writer of the key
    days.setValue(30);
    EXPECT_TRUE(seen.empty()) << "delivery is asynchronous, on the main queue";
    drainMainQueue();
    EXPECT_EQ(seen, (std::vector<double>{10, 20, 30}));

    defaults->removeObject("days");
    drainMainQueue();
    EXPECT_EQ(seen.back(), 150.0) << "removing the value delivers the default";
}

TEST_F(ConfigPropertyTests, ObservableFiresBeforeTheValueChangesAndPublisherReplaysTheLatest) {
    basalt::ConfigPropertyEnum<Mode> mode{"mode", Mode::large, store};
    std::vector<Mode> seenInWillChange;
    // The sink reads the property itself, which shows whether the signal comes before or after the
    // new value is visible.
    auto willChange = mode.objectWillChange.sink([&] { seenInWillChange.push_back(mode.value()); });
    std::vector<Mode> published;
    auto sub = mode.publisher().sink([&](const Mode& m) { published.push_back(m); });

    mode.setValue(Mode::compact);
    // Checked before the drain: the signal fires inside setValue, while value() still answers
    // large.
    EXPECT_EQ(seenInWillChange, (std::vector<Mode>{Mode::large}));
    drainMainQueue();
    // The first entry is the value current at subscription, replayed to the new subscriber;
    // compact follows as the change.
    EXPECT_EQ(published, (std::vector<Mode>{Mode::large, Mode::compact}));

    std::vector<Mode> late;
    auto lateSub = mode.publisher().sink([&](const Mode& m) { late.push_back(m); });
    // No drain is needed: a late subscriber gets the latest value at once, and not the earlier
    // large.
    EXPECT_EQ(late, (std::vector<Mode>{Mode::compact}));
}

TEST_F(ConfigPropertyTests, AChannelOutlivingItsPropertyStaysQuiet) {
    std::vector<bool> seen;
    // Declared outside the block so that the channel and its handler survive the property.
    platform::Channel<bool> channel;
    {
        basalt::ConfigProperty<bool> flag{"flag", false, store};
        channel = flag.channel();
        channel.onUpdate(platform::Executor::main(), [&](const bool& b) { seen.push_back(b); });
    }
    // Written straight to the store, since the property is already gone. The drain gives a stray
    // delivery its chance to show up before the check.
    defaults->set(true, "flag");
    drainMainQueue();
    EXPECT_TRUE(seen.empty());
}

}  // namespace
