/*
 * Checks the exact text, filtering and privacy of log lines, and the helpers that name the current
 * execution context and find the user's home. Logger settings are global, so a fixture resets them
 * around each test and captures what the platform logger receives. A test sets filters, an error
 * handler or the public flag, logs, and compares the captured messages. Home lookup is checked
 * twice: against the real user database, and through a pure function that takes the database entry
 * and HOME as arguments.
 */
#include "Divodizara/core/ExecutionContext.h"
#include "Divodizara/core/Errors.h"
#include "Divodizara/core/Logger.h"
#include "Divodizara/core/OSFlags.h"

#include "platform/core/Clock.h"
#include "platform/core/Logger.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using divodizara::BasicLogger;
using divodizara::WTF;

namespace {

// Expected between a plain message and the dbgName() text when the last argument of log is true.
const std::string glyph = "\xF4\x80\x86\x94";

// Every test starts from the process's initial logger settings, with lines public so their text
// can be read back from the capture.
class LoggerTest : public ::testing::Test {
protected:
    // The order matters: reset turns public logging off, so it has to run before the flag is
    // switched on.
    void SetUp() override { reset(); BasicLogger::setPublicReleaseLogging(true); }
    // Resetting again afterwards drops an error handler that captured a test's local variables,
    // which would otherwise be left with dangling references.
    void TearDown() override { reset(); }
    static void reset() {
        BasicLogger::setLogFilters({});
        BasicLogger::setOnError(nullptr);
        BasicLogger::setPublicReleaseLogging(false);
        platform::Logger::setPublicDiagnostics(false);
    }
    // As a fixture member it exists before SetUp and until after TearDown, and each test gets a
    // new, empty one.
    platform::ScopedLogCapture capture;
};

class Foo : public divodizara::LoggerID {
public:
    // The id shows up as "+7" in the title of error lines and logAdvanced lines, but not in that
    // of plain messages.
    std::string logID() const override { return "7"; }
};
// Has no id, so its titles are the bare type name in all forms.
class Bar : public divodizara::AppLogger {};

}  // namespace

TEST_F(LoggerTest, LineForms) {
    // Taken on the thread that later runs the log calls, so it equals the context name they print.
    const std::string here = divodizara::dbgName();
    struct Case {
        std::function<void()> log;
        std::string line;
    };
    // Plain lines put the context after the message, while error lines put it in parentheses
    // before the text and start with a line break. An explicit title replaces the type name.
    const std::vector<Case> cases{
        {[] { BasicLogger::log("T", "m", false); }, "[T]: m"},
        {[] { BasicLogger::log("T", "m", true); }, "[T]: m " + glyph + here},
        {[] { BasicLogger::log("T", WTF("went wrong"), false); }, "[T ERROR] went wrong"},
        {[] { BasicLogger::log("T", WTF("went wrong"), true); }, "\n[T ERROR] (" + here + ") went wrong"},
        {[] { Foo().log("plain"); }, "[Foo]: plain"},
        {[] { Foo().log("Title", "explicit"); }, "[Title]: explicit"},
        {[] { Foo().log(WTF("e")); }, "[Foo+7 ERROR] e"},
        {[] { Foo().logAdvanced("x", false, "F", 12, "g()"); }, "[Foo+7]: file:F|line:12|func:g()|Msg: x"},
        {[] { Bar().logAdvanced("x", false, "F", 12, "g()"); }, "[Bar]: file:F|line:12|func:g()|Msg: x"},
        {[] { Bar().log(WTF("e"), false); }, "[Bar ERROR] e"},
    };
    for (const auto& c : cases) {
        // Clearing first lets the size check prove that one call writes exactly one entry.
        capture.clear();
        c.log();
        auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 1u) << c.line;
        EXPECT_EQ(entries[0].message, c.line);
        EXPECT_EQ(entries[0].category, "app");
        EXPECT_EQ(entries[0].level, platform::LogLevel::notice);
        EXPECT_EQ(entries[0].subsystem, BasicLogger::subsystem());
    }
    EXPECT_FALSE(BasicLogger::subsystem().empty());
}

TEST_F(LoggerTest, FiltersCompareWholeTitlesCaseSensitively) {
    // "AB" begins with the allowed title and "a" differs from it in case alone; both must be
    // dropped, so neither prefix nor case-blind matching would pass.
    BasicLogger::setLogFilters({"A"});
    BasicLogger::log("A", "kept", false);
    BasicLogger::log("AB", "dropped", false);
    BasicLogger::log("a", "dropped", false);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"[A]: kept"});

    // A LoggerID adopter's error lines carry the "+id" title, so a filter on the type name drops them.
    BasicLogger::setLogFilters({"Foo"});
    capture.clear();
    Foo().log(WTF("e"));
    Foo().log("m");
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"[Foo]: m"});
}

TEST_F(LoggerTest, FilteredErrorsStillReachOnError) {
    std::vector<std::string> seen;
    // The handler receives the bare title and the error itself, not the formatted line.
    BasicLogger::setOnError([&](const std::string& title, const platform::Error& error) {
        seen.push_back(title + ":" + error.localizedDescription());
    });
    BasicLogger::setLogFilters({"Other"});
    // "T" is not in the filter, so its line is dropped, yet the handler still has to see e1.
    // Filtering must therefore not return before the handler is called.
    BasicLogger::log("T", WTF("e1"), false);
    BasicLogger::log("Other", WTF("e2"), false);
    EXPECT_EQ(seen, (std::vector<std::string>{"T:e1", "Other:e2"}));
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"[Other ERROR] e2"});
}

TEST_F(LoggerTest, LinesArePrivateUnlessPublicReleaseLogging) {
    BasicLogger::setPublicReleaseLogging(false);
    BasicLogger::log("T", "secret path", false);
    BasicLogger::setPublicReleaseLogging(true);
    BasicLogger::log("T", "open path", false);
    // The messages are read after public logging was turned on, yet the first is still hidden:
    // privacy is settled when a line is logged, not when it is read.
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"<private>", "[T]: open path"}));

    // The platform's public diagnostics reveal private lines too.
    BasicLogger::setPublicReleaseLogging(false);
    // This switch belongs to the platform logger and not to BasicLogger, which is why the fixture
    // resets it separately.
    platform::Logger::setPublicDiagnostics(true);
    capture.clear();
    BasicLogger::log("T", "secret path", false);
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"[T]: secret path"});
}

TEST_F(LoggerTest, StoredSettings) {
    EXPECT_FALSE(BasicLogger::writeLogToFile());
    EXPECT_EQ(BasicLogger::logFileUrl(), divodizara::userHome().appendingPathComponent("LogFile.txt", false));

    // Fixes the current time, so the timestamp below can be compared exactly, down to its 250
    // milliseconds.
    platform::ScopedManualClock clock(platform::Date::fromISO8601("2024-01-01T13:04:05.250Z").value());
    const char* oldTZ = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string savedTZ = oldTZ ? oldTZ : "";
    // The expected text is the UTC time of day, so the zone is pinned too; tzset makes the C
    // library pick up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(BasicLogger::timestamp(), "13:04:05.250");
    // A variable that was unset is removed again instead of being left empty, since the two can
    // mean different zones. A failed EXPECT above does not skip this step.
    if (oldTZ) setenv("TZ", savedTZ.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST(ExecutionContext, DbgNameIsTheQueueLabelElseTheThread) {
    auto queue = platform::DispatchQueue::make("work-queue");
    std::string onQueue;
    // sync returns after the block has run, so onQueue is filled in before it is compared.
    queue->sync([&] { onQueue = divodizara::dbgName(); });
    EXPECT_EQ(onQueue, "work-queue");

    std::string onThread;
    // A bare std::thread runs on no queue, so the name has to come from the thread; join finishes
    // the write before the read.
    std::thread([&] { onThread = divodizara::dbgName(); }).join();
    // rfind with position 0 tests for a prefix. The rest of the name varies between runs, so just
    // its fixed parts are compared.
    EXPECT_EQ(onThread.rfind("<Thread: ", 0), 0u) << onThread;
    EXPECT_NE(onThread.find("{number = "), std::string::npos) << onThread;
}

TEST(ExecutionContext, UserHomeComesFromTheUserDatabaseNotHOME) {
    const std::string database = platform::PlatformPaths::userDatabaseHome();
    if (database.empty()) GTEST_SKIP() << "no user-database entry for this user";
    // The test runs with a temporary HOME; the real home is the database's.
    ASSERT_NE(std::string(std::getenv("HOME")), database);
    // HOME differs from the database entry at this point, so equality shows which of the two was
    // used.
    EXPECT_EQ(divodizara::userHomePath(), database);
    EXPECT_EQ(divodizara::userHome(), platform::URL::fileURLWithPath(database, true));
    EXPECT_TRUE(divodizara::userHome().hasDirectoryPath());
}

TEST(ExecutionContext, UserHomeFallsBackToHOMEWithoutADatabaseEntry) {
    struct Case {
        std::optional<std::string_view> database;
        const char* home;
        std::string expected;
    };
    // Tried in order: a non-empty database entry, then HOME if it is an absolute path, then "/".
    // An empty entry counts as missing, and a relative HOME such as "relative" is passed over.
    for (const auto& c : {Case{"/home/u", "/tmp/h", "/home/u"}, Case{std::nullopt, "/tmp/h", "/tmp/h"},
                          Case{"", "/tmp/h", "/tmp/h"}, Case{std::nullopt, nullptr, "/"},
                          Case{std::nullopt, "relative", "/"}}) {
        EXPECT_EQ(divodizara::detail::resolveUserHome(c.database, c.home), c.expected);
    }
}

TEST(OSFlags, AreConstantsOfThisBuild) {
    // Both checks are made by the compiler, so a wrong constant stops the build and the test body
    // has nothing left to run.
    static_assert(!divodizara::ThisDevice::Os::isIOS);
    static_assert(!divodizara::ThisDevice::Os::isMacOS, "this library is built for Linux");
}
