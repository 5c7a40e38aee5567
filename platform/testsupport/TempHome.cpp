#include "platform/testsupport/TempHome.h"

#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace platform::test {

namespace {
std::string g_home;
std::set<std::string> g_madeHomes;  // every home this process made, for the check at exit
std::vector<std::function<void()>>& homeEndHooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}
// Where HOME points between tests and after the last one: what the process writes outside any
// test (Qt's own settings as the application object goes) lands here and is removed at exit. Made
// as the first test starts, since the media back end's places of the process are kept here too.
std::string g_outsideHome;

void setEnv(const char* name, const fs::path& value) {
    fs::create_directories(value);
    ::setenv(name, value.c_str(), 1);
}

constexpr std::string_view homePrefix = "lumbra-test-";

std::string makeHome() {
    std::string templ = (fs::temp_directory_path() / (std::string(homePrefix) + "XXXXXX")).string();
    char* made = ::mkdtemp(templ.data());
    if (!made) std::abort();
    return made;
}

void pointEnvironmentAt(const fs::path& home) {
    setEnv("HOME", home);
    setEnv("XDG_CONFIG_HOME", home / ".config");
    setEnv("XDG_DATA_HOME", home / ".local/share");
    setEnv("XDG_CACHE_HOME", home / ".cache");
    setEnv("XDG_STATE_HOME", home / ".local/state");
    setEnv("XDG_RUNTIME_DIR", home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    // Qt reads the settings folder from the environment once per process.
    const QString config = QString::fromStdString((home / ".config").string());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
}

// The media back end keeps places of the process, not of a test: GStreamer's plugin registry, written
// when the first player of the process starts GStreamer, and the PulseAudio client's runtime folder,
// made anew from XDG_RUNTIME_DIR as that reads at the moment whenever a player connects. A sound a
// test started may go on starting after the test ended (the trash sound plays on by design), and its
// streaming thread then makes the runtime folder, and the home above it, after the home was removed.
// So both live in the folder outside the tests, removed at exit; places the environment already
// names (a run that hides GStreamer's plugins) stay. Set once, as the first test starts; a death
// test's child, which is told of no test, inherits them.
void placeMediaBackEnd(const fs::path& outside) {
    auto given = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!given("GST_REGISTRY_1_0") && !given("GST_REGISTRY"))
        ::setenv("GST_REGISTRY_1_0", (outside / ".cache/gstreamer-1.0/registry.bin").c_str(), 1);
    if (!given("PULSE_RUNTIME_PATH")) ::setenv("PULSE_RUNTIME_PATH", (outside / "run/pulse").c_str(), 1);
    // No sound server runs for the tests, so the automatic audio sink tries every sink it knows and
    // each fails. JACK's client library, failing to connect, now and then crashes in a thread it
    // started for that connection (its object already gone), which ended a suite under load. JACK
    // is left out of that choice; the other sinks fail as before and the player ends the same way.
    if (!given("GST_PLUGIN_FEATURE_RANK")) ::setenv("GST_PLUGIN_FEATURE_RANK", "jackaudiosink:NONE", 1);
}

// Creates the per-test tree before each test and removes it afterwards.
class TempHomeListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        if (g_outsideHome.empty()) {
            g_outsideHome = makeHome();
            placeMediaBackEnd(g_outsideHome);
        }
        g_home = makeHome();
        g_madeHomes.insert(g_home);
        pointEnvironmentAt(g_home);
        // Process-wide stores made by an earlier test still point into that test's home.
        UserDefaults::reopenStandardForTesting();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        // Changes not yet written would otherwise be written at exit, making the home again: ours,
        // and Qt's own settings (the file dialogs keep their state in "QtProject", written when
        // the application object goes).
        UserDefaults::reopenStandardForTesting();
        QSettings(QSettings::UserScope, QStringLiteral("QtProject")).sync();
        for (const auto& hook : homeEndHooks()) hook();
        std::error_code ec;
        if (!g_home.empty()) fs::remove_all(g_home, ec);
        pointEnvironmentAt(g_outsideHome);
    }
};

// Runs after every other exit handler of the process (it is installed first): whatever wrote into a
// test's home after the test ended (a store that fixed its path during a test and is flushed at
// exit, a late background write) made the folder again and left it in the temporary directory.
// Fails the process and removes the folder.
void checkNothingLeftBehind() {
    std::error_code ec;
    if (!g_outsideHome.empty()) fs::remove_all(g_outsideHome, ec);
    bool leftBehind = false;
    for (const auto& home : g_madeHomes) {
        if (!fs::exists(home, ec)) continue;
        std::fprintf(stderr, "Left behind after the tests: %s\n", home.c_str());
        for (const auto& entry : fs::recursive_directory_iterator(home, ec))
            if (!entry.is_directory(ec)) std::fprintf(stderr, "  %s\n", entry.path().c_str());
        fs::remove_all(home, ec);
        leftBehind = true;
    }
    if (leftBehind) std::_Exit(1);
}
}  // namespace

void installTempHomeListener() {
    std::atexit(checkNothingLeftBehind);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempHomeListener());
}

void beforeHomeRemoved(std::function<void()> hook) { homeEndHooks().push_back(std::move(hook)); }

std::string tempHome() {
    if (!g_home.empty()) return g_home;
    // A death test's child: gtest forwards it no test events, so it made no home of its own and
    // works in the parent's, which it inherits as HOME. Anything else (an empty home would put the
    // test's files at the root of the file system, the user's home among the user's files) stops.
    const char* inherited = std::getenv("HOME");
    if (!inherited || !fs::path(inherited).filename().string().starts_with(homePrefix)) {
        std::fprintf(stderr, "No temporary home for this test\n");
        std::abort();
    }
    return inherited;
}

std::string writeFile(const std::string& pathOrRelative, const std::string& contents) {
    fs::path p(pathOrRelative);
    if (p.is_relative()) p = fs::path(tempHome()) / p;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << contents;
    return p.string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace platform::test
