// Moving to the trash: the confirmation and its "don't ask again", partial failures (what went is
// announced, the rest named), the one access prompt for an unreadable folder, and permission errors
// under other errors.

#include "app/tiles/MoveToBin.h"

#include "app/base/Config.h"
#include "app/base/DiagLog.h"
#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

using lumbra::LBSignal;
using platform::URL;

// Records what moveToBin does through its service callbacks: each one counts or stores its call
// and returns an answer the test set beforehand. A test sets the fields, then calls run(), or
// calls moveToBin with services() when no outcome is expected. The callbacks capture this, so the
// harness must stay in place and outlive queued work.
struct BinHarness {
    // Must stay declared above config: members are initialised in declaration order, and config's
    // initialiser reads this pointer.
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/bin-defaults.json");
    lumbra::Config config{std::make_shared<basalt::ConfigUserDefaults>(defaults)};
    lumbra::DiagLog log;
    int confirms = 0, asks = 0, trashCalls = 0, completions = 0, sounds = 0;
    std::vector<std::string> steps;  // "alert <folder>", "grant <folder>", "trash"
    // Set it before services() is called, which decides there whether to install the watchedFolder
    // callback.
    std::optional<URL> watched;
    // First is whether to go ahead, second whether the "don't ask again" box was ticked.
    std::pair<bool, bool> answer{true, false};
    bool grant = true;
    // One inner list per announcement, so the outer size counts announcements and not files.
    std::vector<std::vector<std::string>> deleted;
    std::vector<LBSignal::ErrorPush> errors;
    // By default files really are moved through platform::Trash; tests that need a chosen refusal
    // replace this.
    std::function<platform::Trash::BatchResult(const std::vector<std::string>&)> trash =
        [](const std::vector<std::string>& paths) { return platform::Trash::trashItems(paths); };

    // The lambdas read answer, grant and trash when they are called, so changing those fields
    // later still affects services already handed out.
    lumbra::MoveToBinServices services() {
        lumbra::MoveToBinServices s;
        s.config = &config;
        s.log = &log;
        s.confirm = [this](const std::vector<URL>&) {
            ++confirms;
            return answer;
        };
        // The count and the step are recorded before delegating, so they also hold for a replaced
        // trash function.
        s.trash = [this](const std::vector<std::string>& paths) {
            ++trashCalls;
            steps.push_back("trash");
            return trash(paths);
        };
        s.askAccess = [this](const URL& folder) {
            ++asks;
            steps.push_back("alert " + folder.path());
            return grant;
        };
        s.grantAccess = [this](const URL& folder) { steps.push_back("grant " + folder.path()); };
        if (watched) s.watchedFolder = [this](const URL&) { return *watched; };
        s.playTrashSound = [this] { ++sounds; };
        s.sendDeleted = [this](const LBSignal::Recents::Deleted& d) { deleted.emplace_back(d.paths.begin(), d.paths.end()); };
        s.sendError = [this](const LBSignal::ErrorPush& e) { errors.push_back(e); };
        return s;
    }
    // Runs one call to its end (an outcome: completion, error or announcement).
    void run(const std::vector<URL>& urls) {
        // A cancelled call changes none of these three counts, so run() would wait in vain for it;
        // such tests call moveToBin directly.
        const auto outcomes = [this] { return completions + errors.size() + deleted.size(); };
        // The harness is reused, so the wait compares with the starting sum: after one full
        // success it is already 2, one completion plus one announcement.
        const auto before = outcomes();
        lumbra::moveToBin(urls, [this] { ++completions; }, services());
        // The wait stops at the first outcome; the drain after it lets a second one arrive, such
        // as the error that accompanies a partial announcement. A failed assertion here leaves
        // run() only, not the calling test.
        ASSERT_TRUE(platform::test::runMainUntil([&] { return outcomes() != before; }));
        platform::test::drainMainQueue();
    }
};

URL homeFile(const std::string& name) { return URL::fileURLWithPath(platform::test::writeFile(name, "x"), false); }

}  // namespace

TEST(MoveToBin, ConfirmationAndDontAskAgain) {
    BinHarness h;
    const URL a = homeFile("a.txt");
    h.answer = {false, true};  // Cancel with the box ticked changes nothing
    // Cancelling brings no outcome to wait for, so the queue is drained instead, giving any
    // wrongly queued work its chance to run before the checks.
    lumbra::moveToBin({a}, nullptr, h.services());
    platform::test::drainMainQueue();
    EXPECT_EQ(h.trashCalls, 0);
    EXPECT_FALSE(h.config.skipDeleteConfirm.value());

    h.answer = {true, true};
    h.run({a});
    EXPECT_TRUE(h.config.skipDeleteConfirm.value());
    EXPECT_EQ(h.deleted, (std::vector<std::vector<std::string>>{{a.path()}})) << "the paths as given";
    EXPECT_EQ(h.completions, 1);
    // A single entry also shows that the cancelled call logged nothing.
    ASSERT_EQ(h.log.entries().size(), 1u);
    EXPECT_NE(h.log.entries()[0].find("[delete] 1 item(s)"), std::string::npos) << h.log.entries()[0];

    const URL b = homeFile("b.txt");
    h.run({b});
    // The cancelled call made it 1 and the accepted one 2; the call for b must leave it there.
    EXPECT_EQ(h.confirms, 2) << "no dialog once the box was ticked";
    EXPECT_EQ(h.completions, 2);
}

TEST(MoveToBin, SomeItemsFailTheOthersAreAnnouncedAndTheRestNamed) {
    BinHarness h;
    const URL a = homeFile("a.txt"), c = homeFile("c.txt");
    const URL missing = URL::fileURLWithPath(platform::test::tempHome() + "/missing.txt", false);
    // The missing file sits between the good ones, so c shows that a failure does not stop the
    // items after it.
    h.run({a, missing, c});
    ASSERT_EQ(h.deleted.size(), 1u);
    EXPECT_EQ(h.deleted[0], (std::vector<std::string>{a.path(), c.path()}));
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_NE(h.errors[0].err->localizedDescription().find("missing.txt"), std::string::npos)
        << h.errors[0].err->localizedDescription();
    EXPECT_EQ(h.completions, 0) << "the completion is for a whole success only";
    EXPECT_EQ(h.asks, 0);
}

TEST(MoveToBin, OneAccessPromptForAnUnreadableFolderThenTheBanner) {
    BinHarness h;
    // The folder does not exist, so it cannot be read whichever user runs the test, root included.
    const URL locked = URL::fileURLWithPath("/nonexistent-unreadable/dir/a.txt", false);
    h.trash = [](const std::vector<std::string>& paths) {
        platform::Trash::BatchResult r;
        for (const auto& p : paths) r.failed.emplace_back(p, platform::Error::posix(EACCES, "trash"));
        return r;
    };
    h.run({locked});
    EXPECT_EQ(h.asks, 1);
    // The first refusal leads to the prompt, which grant answers with yes by default; the second
    // attempt is refused too and must not prompt again.
    EXPECT_EQ(h.trashCalls, 2) << "one retry after the grant";
    ASSERT_EQ(h.errors.size(), 1u) << "the second refusal ends in the banner";

    // A readable folder that refuses writing: nothing to grant, straight to the banner.
    BinHarness readable;
    // The copied function captures nothing, so both harnesses can use it independently.
    readable.trash = h.trash;
    readable.run({homeFile("r.txt")});
    EXPECT_EQ(readable.asks, 0);
    EXPECT_EQ(readable.errors.size(), 1u);
}

TEST(MoveToBin, PermissionErrorsAreFoundUnderOtherErrors) {
    using platform::Error;
    struct Case {
        Error error;
        bool permission;
    };
    // A wrapped error is judged by what lies beneath. The ENOSPC case also shows that the domain
    // counts: code 1 equals EPERM on Linux, yet under "Other" it is no permission error.
    const Case cases[] = {
        {Error::posix(EACCES), true},
        {Error::posix(EPERM), true},
        {Error(std::string(platform::ErrorDomain::cocoa), 513), true},
        {Error(std::string(platform::ErrorDomain::cocoa), 257), true},
        {Error::posix(ENOENT), false},
        {Error("Other", 1).withUnderlying(Error::posix(EACCES)), true},
        {Error("Other", 1).withUnderlying(Error::posix(ENOSPC)), false},
    };
    for (const auto& c : cases) EXPECT_EQ(lumbra::isPermissionError(c.error), c.permission) << c.error.localizedDescription();
}

// A permission refusal in an unreadable watched folder: the alert names the watched folder (not
// the file's parent); Grant opens the grant panel, then one retry; Cancel ends without a retry,
// a banner or a sound. A success plays the trash sound once.
TEST(MoveToBin, TheAccessAlertNamesTheWatchedFolderAndGrantRetriesOnce) {
    const URL watched = URL::fileURLWithPath("/nonexistent-unreadable", true);
    const URL locked = URL::fileURLWithPath("/nonexistent-unreadable/dir/a.txt", false);
    // The counter is reached by pointer, so copies of the returned function share it. It counts
    // paths, not calls: with one path per call, the first attempt sees 0 and is refused, the retry
    // sees 1 and succeeds.
    auto refuseFirst = [](int* calls) {
        return [calls](const std::vector<std::string>& paths) {
            platform::Trash::BatchResult r;
            for (const auto& p : paths) {
                if ((*calls)++ == 0) r.failed.emplace_back(p, platform::Error::posix(EACCES, "trash"));
                else r.trashed.emplace_back(p, "/trash/" + p);
            }
            return r;
        };
    };
    struct Case {
        const char* what;
        bool grant;
        std::vector<std::string> steps;
        int completions, sounds;
    } cases[] = {
        {"Grant", true, {"trash", "alert " + watched.path(), "grant " + watched.path(), "trash"}, 1, 1},
        {"Cancel", false, {"trash", "alert " + watched.path()}, 0, 0},
    };
    for (const auto& c : cases) {
        BinHarness h;
        int calls = 0;
        h.trash = refuseFirst(&calls);
        h.watched = watched;
        h.grant = c.grant;
        lumbra::moveToBin({locked}, [&h] { ++h.completions; }, h.services());
        // Waits for the prompt because both cases reach it, while Cancel never completes.
        ASSERT_TRUE(platform::test::runMainUntil([&] { return h.asks == 1; })) << c.what;
        if (c.grant) {
            ASSERT_TRUE(platform::test::runMainUntil([&] { return h.completions == 1; })) << c.what;
        }
        platform::test::drainMainQueue();
        EXPECT_EQ(h.steps, c.steps) << c.what;
        EXPECT_EQ(h.completions, c.completions) << c.what;
        EXPECT_EQ(h.sounds, c.sounds) << c.what;
        EXPECT_TRUE(h.errors.empty()) << c.what;
        // Each completion goes with one announcement, so the same number serves for both: 1 for
        // Grant, 0 for Cancel.
        EXPECT_EQ(h.deleted.size(), std::size_t(c.completions)) << c.what;
    }
}

// The trash sound is the sound theme's "trash-empty", found in the user's data folder before the
// system's; without one nothing plays.
TEST(MoveToBin, TheTrashSoundComesFromTheSoundTheme) {
    const std::string home = platform::test::tempHome();
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // An empty XDG_DATA_HOME counts as unset, as the XDG base directory rules have it.
    const std::string root = dataHome && *dataHome ? dataHome : home + "/.local/share";
    // Copied into a string because setenv may invalidate the pointer getenv returned. An unset
    // variable comes back as empty, which XDG treats alike.
    const std::string previousDirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
    ::setenv("XDG_DATA_DIRS", (home + "/system-share").c_str(), 1);
    // With the search path confined to the temporary home, a sound theme installed on the machine
    // cannot be found.
    EXPECT_EQ(lumbra::trashSoundFile(), std::nullopt);
    const std::string system = platform::test::writeFile(home + "/system-share/sounds/freedesktop/stereo/trash-empty.oga", "x");
    EXPECT_EQ(lumbra::trashSoundFile(), URL::fileURLWithPath(system, false));
    // Both files exist now, so the result shows the user's folder winning even with a different
    // extension.
    const std::string own = platform::test::writeFile(root + "/sounds/freedesktop/stereo/trash-empty.wav", "x");
    EXPECT_EQ(lumbra::trashSoundFile(), URL::fileURLWithPath(own, false));
    std::remove(own.c_str());
    std::remove(system.c_str());
    ::setenv("XDG_DATA_DIRS", previousDirs.c_str(), 1);  // not unsetenv: workers may read the environment
}
