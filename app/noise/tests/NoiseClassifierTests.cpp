/*
 * Pins the verdict the classifier gives for a path under a given configuration. Most tests build a
 * NoiseConfig snapshot from explicit lists and whitelisted applications, pass it with a path to
 * the classifier, and compare the class and reason that come back. Later tests cover what
 * surrounds that call: how a snapshot is cleaned and read from settings, how its generation number
 * keys the verdict cache, and how verdicts convert to and from numbers and text. The application
 * whitelist and the verdict cache are reached through shared accessors, so their contents are not
 * local to one test.
 */
#include "app/noise/NoiseClassifier.h"

#include "app/noise/AppWhitelist.h"
#include "app/noise/NoiseRules.h"
#include "app/noise/RecentsFilter.h"
#include "app/base/Config.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/core/PlatformPaths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

using namespace lumbra;
using platform::PlatformPaths;

namespace {

// Fixed-width hex keeps the two bytes of a packed verdict readable in a failure message: 515
// prints as 0x0203, reason 02 and class 03. The width applies only to the next value written, so
// it has to come after the literal prefix.
std::string hex(std::uint16_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << v;
    return s.str();
}

class NoiseClassifierTest : public ::testing::Test {
protected:
    std::string home = PlatformPaths::home();
    // Returned by value because the folder list is a temporary: the string is copied out before
    // the list is destroyed, where a reference would dangle. The list must not be empty.
    std::string firstAppFolder() { return PlatformPaths::applicationFolders().front(); }
};

}  // namespace

TEST_F(NoiseClassifierTest, RuleTableHitsAndNearMisses) {
    const std::string apps = firstAppFolder();  // ~/.local/share/applications
    NoiseConfig::Lists lists;
    lists.ignoredDirs = {home + "/Projects/drafts"};
    // Upper case on purpose: server.log further down must still match, so extensions are compared
    // without regard to case.
    lists.ignoredExtensions = {"LOG"};
    // The whitelist clears the application itself, not what lies inside it: Notes.app gives 0x0000
    // while its Contents/Info.plist still gives 0x0203.
    const auto config = NoiseConfig::make(
        lists, std::vector<std::string>{"/Applications/Notes.app", apps + "/editor.desktop"});

    struct Case {
        std::string path;
        // The high byte is the reason and the low byte the class, so 0x0203 is reason 2 with class
        // 3. Zero means no verdict at all, while 0x0F00 and 0x1000 carry a reason with class 0.
        std::uint16_t expected;
    };
    // Hits stand beside near misses, so a rule that grows too wide fails as surely as one that
    // stops matching. Precedence is pinned too: a text file in the entry folder is no application
    // and falls through to 0x0703. The digit after ".tmp." need not be ASCII, as the Arabic-Indic
    // three shows.
    const std::vector<Case> cases = {
        // 1: applications
        {"/Applications/Notes.app", 0x0000},
        {"/Applications/Notes.app/Contents/Info.plist", 0x0203},
        {"/Applications/Other.app", 0x0203},
        {home + "/Applications/Tool.app", 0x0203},
        {home + "/Downloads/Tool.app", 0x0000},
        {apps + "/editor.desktop", 0x0000},
        {apps + "/foreign.desktop", 0x0203},
        {apps + "/Tool.AppImage", 0x0203},
        {apps + "/notes.txt", 0x0703},  // the entry folders lie in the data home
        // 2
        {"/System/Applications/Calculator.app", 0x0203},
        // 3: trash
        {home + "/.Trash/a.txt", 0x0803},
        {home + "/.local/share/Trash/files/a", 0x0803},
        {"/media/u/USB/.Trash-1000/x", 0x0803},
        {home + "/Trash/a", 0x0000},
        // 4: caches before application support
        {home + "/Library/Caches/x.db", 0x0602},
        {home + "/.cache/thumbnails/x.png", 0x0602},
        {home + "/src/p/__pycache__/m.pyc", 0x0602},
        {home + "/Library/Application Support/App/state.json", 0x0703},
        {home + "/.local/share/app/state.json", 0x0703},
        // 5, 6
        {home + "/proj/node_modules/pkg/index.js", 0x0503},
        {home + "/proj/build/Products/a.o", 0x0403},
        {"p/CMakeFiles/a.o", 0x0403},
        {home + "/rs/target/debug/app", 0x0403},
        {home + "/py/pkg.egg-info", 0x0403},
        {home + "/proj/build/main.o", 0x0000},
        // The folder a fragment names is as generated as its content; the build folder holding it,
        // and names that only begin like one, are not.
        {home + "/Documents/build/CMakeFiles", 0x0403},
        {home + "/Documents/build/CMakeFiles/", 0x0403},
        {home + "/Documents/build", 0x0000},
        {home + "/Documents/CMakeFilesOld", 0x0000},
        {home + "/rs/target/debug", 0x0403},
        {home + "/rs/target", 0x0000},
        {home + "/web/node_modules", 0x0503},
        {home + "/Library/Caches", 0x0602},
        {home + "/Library/Application Support", 0x0000},
        // 7, 8
        {home + "/doc.sb-12ab", 0x0403},
        {home + "/data.tmp.42", 0x0403},
        {home + "/data.tmp.٣", 0x0403},
        {home + "/data.tmp.x", 0x0000},
        {home + "/data.tmp", 0x0A02},
        // 10 to 12: the user's lists
        {home + "/Projects/drafts", 0x0103},
        {home + "/Projects/drafts/a.txt", 0x0103},
        {home + "/Projects/drafts2/a.txt", 0x0000},
        {home + "/server.log", 0x0103},
        // 13 to 16
        {home + "/movie.mp4.part", 0x0902},
        {home + "/~$Report.docx", 0x0A02},
        {home + "/.~lock.Report.odt#", 0x0A02},
        {home + "/yarn.lock", 0x0C01},
        // 17: hidden files and placeholders
        {home + "/.notes.txt.icloud", 0x0F00},
        {home + "/.icloud", 0x0B02},
        {home + "/.DS_Store", 0x0B02},
        // 18
        {home + "/Screenshot 2026-01-01 at 10.00.00.png", 0x1000},
        {home + "/Снимок экрана 1.png", 0x1000},
        {home + "/Screenshot.png", 0x0000},
        {home + "/report.pdf", 0x0000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(classifyPath(c.path, config).packed()), hex(c.expected)) << c.path;
}

// The ignore lists alone, whatever an earlier rule of the table says of the path.
TEST_F(NoiseClassifierTest, TheIgnoreListsNameTheirItemsWhateverTheOtherRulesSay) {
    NoiseConfig::Lists lists;
    lists.ignoredDirs = {home + "/Projects/drafts"};
    lists.ignoredFiles = {home + "/notes.txt"};
    lists.ignoredExtensions = {"log"};
    const auto config = NoiseConfig::make(lists, std::vector<std::string>{});
    const struct {
        std::string path;
        bool ignored;
    } cases[] = {
        {home + "/Projects/drafts", true},
        {home + "/Projects/drafts/a.txt", true},
        {home + "/Projects/drafts/node_modules/x.js", true},  // a package manager's file to the table
        {home + "/Projects/drafts2/a.txt", false},
        {home + "/notes.txt", true},
        {home + "/notes.txt.bak", false},
        {home + "/server.log", true},
        {home + "/server.LOG", true},
        {home + "/.cache/server.log", true},  // a cache folder's file to the table
        {home + "/server.log.gz", false},
        {home + "/.cache/x.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isIgnoredByUser(c.path, config), c.ignored) << c.path;
    // The same path with empty lists is not ignored, so the answer depends on the snapshot passed
    // in and not on an earlier call.
    EXPECT_FALSE(isIgnoredByUser(home + "/Projects/drafts/a.txt", NoiseConfig::make({}, std::vector<std::string>{})));
}

// The classifier finds its fragments in one pass; every fragment of the shared table must still
// give its rule's verdict, wherever it stands in a path.
TEST_F(NoiseClassifierTest, EveryTableFragmentGivesItsRule) {
    // Empty lists and an empty whitelist leave the built-in rules alone to decide.
    const auto config = NoiseConfig::make({}, std::vector<std::string>{});
    auto check = [&](std::string_view fragment, std::uint16_t expected) {
        // Places the fragment near the start of a path and again deeper, directly before the last
        // name. For "/node_modules/" the paths are /x/node_modules/y/z.txt and
        // /a/b/c/node_modules/q.
        for (const std::string& path : {"/x" + std::string(fragment) + "y/z.txt", "/a/b/c" + std::string(fragment) + "q"})
            EXPECT_EQ(hex(classifyPath(path, config).packed()), hex(expected)) << path;
    };
    // The folder a fragment ending in "/" names counts as well, at the end of a path.
    auto checkFolder = [&](std::string_view fragment, std::uint16_t expected) {
        // A fragment without a closing slash may match part of a name, so cutting its last
        // character would test a different name. The check also guarantees that the length minus
        // one below cannot wrap around.
        if (!fragment.ends_with('/')) return;
        const std::string path = "/a/b" + std::string(fragment.substr(0, fragment.size() - 1));
        EXPECT_EQ(hex(classifyPath(path, config).packed()), hex(expected)) << path;
    };
    // Looping over the rule tables themselves means a fragment added there is tested with no
    // change here. It fails if another rule claims one of these sample paths first.
    for (auto f : NoiseRules::cacheFragments) checkFolder(f, 0x0602);
    for (auto f : NoiseRules::buildProductFragments) checkFolder(f, 0x0403);
    for (auto f : NoiseRules::moreBuildFragments) checkFolder(f, 0x0403);
    for (auto f : NoiseRules::cacheFragments) check(f, 0x0602);
    for (auto f : NoiseRules::buildProductFragments) check(f, 0x0403);
    for (auto f : NoiseRules::moreBuildFragments) check(f, 0x0403);
    check(NoiseRules::volumeTrashFragment, 0x0803);
    check("/node_modules/", 0x0503);
    // Not passed to checkFolder, because the bare Application Support folder has no verdict; only
    // its content does.
    check("/Library/Application Support/", 0x0703);
    // A CloudStorage folder further down lifts the 0x0703 that the Application Support part would
    // otherwise give.
    EXPECT_EQ(classifyPath("/x/Library/Application Support/y/Library/CloudStorage/z", config), NoiseVerdict{});
}

TEST_F(NoiseClassifierTest, NamesThatAreNotUtf8StayBytes) {
    const auto config = NoiseConfig::make({}, std::vector<std::string>{});
    // "\xD9" starts a two-byte sequence that is cut short: no digit, no crash.
    EXPECT_EQ(classifyPath(home + "/data.tmp.\xD9", config), NoiseVerdict{});
    NoiseConfig::Lists lists;
    // A hex escape swallows every hex digit that follows it. X is not one, so the escape ends at
    // 89; a letter from A to F here would need a split literal.
    lists.ignoredExtensions = {"\xC3\x89X"};  // "ÉX"
    const auto c2 = NoiseConfig::make(lists, std::vector<std::string>{});
    // Case folding reaches beyond ASCII: the bytes C3 89 in the list match C3 A9 in the name.
    EXPECT_EQ(classifyPath(home + "/a.\xC3\xA9x", c2).reason, NoiseReason::userIgnoreList);  // "éx"
    // The stray FF byte counts as part of the extension, so it no longer equals the listed one.
    // Skipping invalid bytes would turn this into a false match.
    EXPECT_EQ(classifyPath(home + "/a.\xFF\xC3\xA9x", c2), NoiseVerdict{});
}

TEST_F(NoiseClassifierTest, ConfigDropsEmptyAndRelativeIgnoredPaths) {
    NoiseConfig::Lists lists;
    lists.ignoredDirs = {"", "relative/dir", "/a/bb", "/a/b"};
    lists.ignoredFiles = {"", "x"};
    const auto config = NoiseConfig::make(lists, std::vector<std::string>{});
    // The longer path comes before its own prefix, the reverse of plain ascending order.
    EXPECT_EQ(config.ignoredDirsSorted, (std::vector<std::string>{"/a/bb", "/a/b"}));
    EXPECT_TRUE(config.ignoredFiles.empty());
    // An empty folder entry used as a prefix would cover every absolute path, so this ordinary
    // file would be ignored if one got through.
    EXPECT_EQ(classifyPath("/home/x/a.txt", config), NoiseVerdict{});
}

TEST_F(NoiseClassifierTest, GenerationFollowsTheSettings) {
    const NoiseConfig::Lists none;
    const auto a = NoiseConfig::make(none, std::vector<std::string>{});
    const auto b = NoiseConfig::make(none, std::vector<std::string>{});
    // Equal content gives an equal generation, so the number cannot be a count of the snapshots
    // made. Verdicts cached under one snapshot can therefore serve another with the same settings.
    EXPECT_EQ(a.generation, b.generation);
    NoiseConfig::Lists one;
    one.ignoredDirs = {"/x"};
    EXPECT_NE(NoiseConfig::make(one, std::vector<std::string>{}).generation, a.generation);
    EXPECT_NE(NoiseConfig::make(none, std::vector<std::string>{"/Applications/A.app"}).generation, a.generation);
    // Element order does not matter.
    NoiseConfig::Lists ab, ba;
    ab.ignoredExtensions = {"a", "b"};
    // The capital B differs from the other list in case as well as position, so extensions must be
    // folded before the generation is derived from them.
    ba.ignoredExtensions = {"B", "a"};
    EXPECT_EQ(NoiseConfig::make(ab, std::vector<std::string>{}).generation,
              NoiseConfig::make(ba, std::vector<std::string>{}).generation);
}

TEST_F(NoiseClassifierTest, CurrentReadsTheSettingsAndTheWhitelist) {
    auto defaults = std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/defaults.json");
    Config config(std::make_shared<basalt::ConfigUserDefaults>(defaults));
    config.ignoredDirsJSON.setValue(R"(["file:///srv/private/"])");
    // Text that does not parse yields an empty list and leaves the other settings usable.
    config.ignoredExtensionsJSON.setValue("not json");
    // Inserted before the snapshot is taken, since current() picks up this whitelist on its own
    // and not through the config argument.
    RecentsFilter::newAppWhitelist().insert("/Applications/New.app");
    const auto snapshot = NoiseConfig::current(config);
    EXPECT_EQ(snapshot.ignoredDirs, (std::unordered_set<std::string>{"/srv/private"}));
    EXPECT_TRUE(snapshot.ignoredExtensions.empty());
    EXPECT_TRUE(snapshot.whitelistedApps.count("/Applications/New.app"));
    EXPECT_EQ(classifyPath("/srv/private/a.txt", snapshot).reason, NoiseReason::userIgnoreList);
}

TEST_F(NoiseClassifierTest, VerdictCacheKeepsOneGenerationAndEmptiesAtTheLimit) {
    const auto a = NoiseConfig::make({}, std::vector<std::string>{});
    NoiseConfig::Lists lists;
    lists.ignoredDirs = {"/x"};
    const auto b = NoiseConfig::make(lists, std::vector<std::string>{});
    auto& cache = NoiseVerdictCache::shared();

    // No store is made by hand here: the look-up below finds the entry because noiseVerdict put it
    // there.
    EXPECT_EQ(noiseVerdict("/x/a", a), NoiseVerdict{});
    {
        // The caller holds the lock around lookup and store. The inner scope releases it before
        // noiseVerdict is called again.
        std::lock_guard guard(cache.lock());
        EXPECT_TRUE(cache.lookup(a, "/x/a").has_value());
        EXPECT_FALSE(cache.lookup(b, "/x/a").has_value());  // another generation misses
    }
    EXPECT_EQ(noiseVerdict("/x/a", b).reason, NoiseReason::userIgnoreList);

    std::lock_guard guard(cache.lock());
    // Counting starts at the present size, since the shared cache already has entries. With one
    // entry and a limit of 5, the keys /p/1 to /p/4 would bring it exactly to the limit.
    for (int i = cache.size(); i < int(NoiseVerdictCache::limit); ++i) cache.store(b, "/p/" + std::to_string(i), {});
    EXPECT_EQ(cache.size(), NoiseVerdictCache::limit);
    // One entry past the limit empties the cache first, so only the new verdict is left and the
    // size drops to 1.
    cache.store(b, "/p/new", NoiseVerdict{NoiseClass::derived, NoiseReason::cacheDir});
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.lookup(b, "/p/new")->reason, NoiseReason::cacheDir);
}

TEST_F(NoiseClassifierTest, VocabularyRoundTrips) {
    // Relies on the reasons being numbered without gaps from 0 and on userInterestOverride being
    // the last; a reason added after it would not be reached by this loop.
    for (int i = 0; i <= int(NoiseReason::userInterestOverride); ++i) {
        const auto reason = NoiseReason(i);
        EXPECT_EQ(noiseReasonFromString(toString(reason)), reason);
    }
    EXPECT_FALSE(noiseReasonFromString("nothing").has_value());
    EXPECT_FALSE(noiseClassFromRaw(4).has_value());
    // Classes are ordered, so code may compare them by severity; renumbering them would also
    // change the low byte of packed verdicts.
    EXPECT_LT(NoiseClass::suspicious, NoiseClass::derived);
    EXPECT_EQ(NoiseVerdict::fromPacked(0x0203), (NoiseVerdict{NoiseClass::blocked, NoiseReason::systemPath}));
}

TEST_F(NoiseClassifierTest, PreFilterSharesTheApplicationTest) {
    std::string_view unit;
    const auto apps = PlatformPaths::applicationFolders();
    // A named string, because unit is a view and may point into the path it was cut from, which
    // must then outlive the comparison.
    const std::string inside = apps.front() + "/x.DESKTOP/inner";
    EXPECT_TRUE(NoiseRules::applicationUnit(inside, home, apps, unit));
    // The unit ends at the component with the application suffix, so "/inner" is cut off, and the
    // upper-case suffix still counts.
    EXPECT_EQ(unit, apps.front() + "/x.DESKTOP");
    EXPECT_FALSE(NoiseRules::applicationUnit(home + "/Downloads/Tool.app", home, apps, unit));
}
