/*
 * Checks how log lines are rendered, which parts are hidden, and where the lines go.
 * Logger::render() is first tried directly with the privacy switch as a parameter; the later tests
 * log through Logger objects and read the result from a ScopedLogCapture or from redirected
 * stderr. The public diagnostics switch and the capture sink are shared by all loggers in the
 * process, so scoped objects put them back.
 */
#include "platform/core/Logger.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using platform::LogArg;
using platform::Logger;
using platform::LogLevel;
using platform::ScopedLogCapture;

namespace {

// Must be created before the switch is changed. The destructor also runs when a failed ASSERT
// leaves the test early, so later tests see the earlier setting.
struct PublicDiagnosticsGuard {
    bool saved = Logger::publicDiagnostics();
    ~PublicDiagnosticsGuard() { Logger::setPublicDiagnostics(saved); }
};

struct RenderCase {
    const char* format;
    std::vector<LogArg> args;
    const char* privateOut;  // public diagnostics off
    const char* publicOut;   // public diagnostics on
};

}  // namespace

TEST(LoggerTests, RendersMarkersWithPrivacy) {
    // Privacy can come from the marker or from the argument: LogArg::pub("T") shows through a
    // plain %s, while LogArg::priv(1) hides even a %{bool}d. In "50% off" printf would read "% o"
    // as a conversion, but here it stays text.
    const RenderCase cases[] = {
        {"[%{public}s]: %s", {"Title", "secret"}, "[Title]: <private>", "[Title]: secret"},
        {"%@ and %{public}@", {"a", "b"}, "<private> and b", "a and b"},
        {"[%s]: %s", {LogArg::pub("T"), LogArg::priv("m")}, "[T]: <private>", "[T]: m"},
        // Numbers and flags are public unless marked private.
        {"n=%d u=%u l=%lld", {-3, 7u, 12LL}, "n=-3 u=7 l=12", "n=-3 u=7 l=12"},
        {"n=%{private}d", {5}, "n=<private>", "n=5"},
        {"on=%{bool}d off=%{public, bool}d", {true, 0}, "on=true off=false", "on=true off=false"},
        {"%{bool}d", {LogArg::priv(1)}, "<private>", "true"},
        {"x=%f", {1.5}, "x=1.5", "x=1.5"},
        // "%%" is a percent sign; anything that is not a marker stays as written.
        {"100%% done, 50% off, %q, %{public", {}, "100% done, 50% off, %q, %{public", "100% done, 50% off, %q, %{public"},
        {"trailing %", {}, "trailing %", "trailing %"},
        // A marker without an argument is shown as itself; extra arguments are ignored.
        {"%{public}s and %s", {"a"}, "a and %s", "a and %s"},
        {"only", {"extra"}, "only", "only"},
        // Markers inside argument text are printed literally, never interpreted.
        {"%{public}s", {"%s %d %n %{public}s %%"}, "%s %d %n %{public}s %%", "%s %d %n %{public}s %%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Logger::render(c.format, c.args, false), c.privateOut) << c.format;
        EXPECT_EQ(Logger::render(c.format, c.args, true), c.publicOut) << c.format;
    }
}

TEST(LoggerTests, LinesCarrySubsystemCategoryLevelAndFollowPublicSwitch) {
    PublicDiagnosticsGuard guard;
    ScopedLogCapture capture;
    Logger log("com.qendro.Lumbra", "recents");

    Logger::setPublicDiagnostics(false);
    log.notice("[%{public}s]: %s", {"LBC", "/home/u/secret.txt"});
    log.error("[%{public}s ERROR] %s", {"DROP", std::string("bad")});
    // The switch counts at the moment of logging: the first two entries are read after this line
    // and still say <private>.
    Logger::setPublicDiagnostics(true);
    log.debug("[%{public}s]: %s", {"LBC", "/home/u/secret.txt"});

    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].subsystem, "com.qendro.Lumbra");
    EXPECT_EQ(entries[0].category, "recents");
    EXPECT_EQ(entries[0].level, LogLevel::notice);
    EXPECT_EQ(entries[0].message, "[LBC]: <private>");
    EXPECT_EQ(entries[1].level, LogLevel::error);
    EXPECT_EQ(entries[1].message, "[DROP ERROR] <private>");
    EXPECT_EQ(entries[2].level, LogLevel::debug);
    EXPECT_EQ(entries[2].message, "[LBC]: /home/u/secret.txt");
}

TEST(LoggerTests, CaptureRestoresPreviousSinkAndCountsLinesFromManyThreads) {
    ScopedLogCapture outer;
    {
        ScopedLogCapture inner;
        Logger log("sub", "cat");
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < 200; ++i) log.info("%d:%d", {t, i});
            });
        // Joining first makes the count final: 8 threads times 200 lines is 1600.
        for (auto& th : threads) th.join();
        EXPECT_EQ(inner.entries().size(), 1600u);
        EXPECT_TRUE(inner.contains("7:199"));
    }
    // The inner capture is gone, so this line goes to the outer one. Its count of 1 also shows
    // that none of the 1600 lines reached it.
    Logger("sub", "cat").fault("after");
    ASSERT_EQ(outer.messages().size(), 1u);
    EXPECT_EQ(outer.messages()[0], "after");
    EXPECT_EQ(outer.entries()[0].level, LogLevel::fault);
}

TEST(LoggerTests, FallsBackToStderrWithoutJournal) {
    struct stat st {};
    const char* forced = std::getenv("LUMBRA_LOG_STDERR");
    // With a journal socket present, stderr is used only if the variable is "1".
    if (::stat("/run/systemd/journal/socket", &st) == 0 && !(forced && std::string(forced) == "1"))
        GTEST_SKIP() << "a journal is running; lines go there";

    std::string path = std::string(::getenv("HOME")) + "/stderr.txt";
    // Flushes pending text to the real stderr before descriptor 2 is pointed at the file; the
    // duplicate below is kept to switch back.
    std::fflush(stderr);
    int saved = ::dup(STDERR_FILENO);
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    ::dup2(::fileno(file), STDERR_FILENO);
    Logger("com.qendro.Lumbra", "ui").notice("[%{public}s]: %s %{public}s", {"MOUSE_CLICK", "hidden", "%s\nnext"});
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(file);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The newline inside the argument is kept, and the line gets one of its own at the end.
    EXPECT_NE(text.str().find("<notice> com.qendro.Lumbra/ui: [MOUSE_CLICK]: <private> %s\nnext\n"), std::string::npos)
        << text.str();
}
