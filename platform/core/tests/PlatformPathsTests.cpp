/*
 * Checks how PlatformPaths finds the user's folders from environment variables, the user-dirs file
 * and built-in defaults. The tests call tempHome() first when they need a home, then change a
 * variable, a file or the cloud root names and ask again, expecting the new answer at once.
 * Environment and cloud root names belong to the whole process, so changes to them are undone
 * within the test. The last test checks that a child process works in the same temporary home as
 * its parent.
 */
#include "platform/core/PlatformPaths.h"

#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

using platform::PlatformPaths;
using platform::test::tempHome;

namespace {

// Sets (or unsets) an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // The old value is copied before setenv(), which may invalidate the pointer from getenv(). The
    // name is kept as a bare pointer, so it must outlive this object; the tests pass literals.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    // Holds no value if the variable was unset, so the destructor can tell that from a variable
    // set to empty text.
    std::optional<std::string> old_;
};

}  // namespace

TEST(PlatformPathsTests, ParsesUserDirsAndIgnoresOddLines) {
    const std::string home = "/home/ann";
    // The key is the part between XDG_ and _DIR, so the download line gives DOWNLOAD and
    // "/home/ann/Down loads". $HOME counts only when a slash or the closing quote follows;
    // "$HOMEPICS/x" is therefore refused.
    const std::string text =
        "# This file is written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/Down loads/\"\n"             // space kept, trailing slash dropped
        "  XDG_TEMPLATES_DIR = \"$HOME\"   # the home itself\n"  // spaces around "=", comment after
        "XDG_PUBLICSHARE_DIR=\"/srv/share\"\n"                  // absolute
        "XDG_MUSIC_DIR=\"$HOME/My \\\"Music\\\"\"\n"            // escaped quotes
        "XDG_VIDEOS_DIR=\"$HOME/Videos\"\r\n"                   // CRLF line
        "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Documents2\"\n"              // a later line wins
        // Lines that must not count:
        "XDG_PICTURES_DIR=\"Pictures\"\n"                       // relative
        "XDG_PICTURES_DIR=$HOME/Pictures\n"                     // unquoted
        "XDG_PICTURES_DIR=\"$HOMEPICS/x\"\n"                    // another variable
        "XDG_PICTURES_DIR=\"${HOME}/x\"\n"
        "XDG_PICTURES_DIR=\"$HOME/../../etc\"\n"                // climbs out of home
        "XDG_PICTURES_DIR=\"/tmp/./x\"\n"
        "XDG_PICTURES_DIR=\"$HOME/x\"; rm -rf /\n"              // text after the value
        "XDG_PICTURES_DIR=\"$HOME/unterminated\n"
        "XDG_PICTURES_DIR=\"$HOME/tab\tin\"\n"                  // control character
        "xdg_pictures_dir=\"$HOME/lower\"\n"
        "XDG_pictures_DIR=\"$HOME/mixed\"\n"
        "XDG__DIR=\"$HOME/empty-name\"\n"
        "XDG_PICTURES=\"$HOME/no-dir-suffix\"\n"
        "PATH=\"/usr/bin\"\n"
        "garbage\n";
    auto dirs = PlatformPaths::parseUserDirs(text, home);
    // PICTURES is missing on purpose. The bad lines for it would each leave an entry if accepted,
    // and comparing the whole map reveals that.
    const std::map<std::string, std::string> expected{
        {"DESKTOP", "/home/ann/Desktop"},
        {"DOWNLOAD", "/home/ann/Down loads"},
        {"TEMPLATES", "/home/ann"},
        {"PUBLICSHARE", "/srv/share"},
        {"MUSIC", "/home/ann/My \"Music\""},
        {"VIDEOS", "/home/ann/Videos"},
        {"DOCUMENTS", "/home/ann/Documents2"},
    };
    EXPECT_EQ(dirs, expected);
}

TEST(PlatformPathsTests, UserFoldersComeFromUserDirsElseDefaults) {
    const std::string home = tempHome();
    EXPECT_EQ(PlatformPaths::documents(), home + "/Documents");
    EXPECT_EQ(PlatformPaths::downloads(), home + "/Downloads");

    // Written after the first two queries, so the checks below also show that an earlier answer
    // does not stick once the file appears.
    platform::test::writeFile(".config/user-dirs.dirs",
                              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DOWNLOAD_DIR=\"/data/dl\"\n"
                              "XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_MUSIC_DIR=\"$HOME/../x\"\n");
    EXPECT_EQ(PlatformPaths::documents(), home + "/Dokumente");
    EXPECT_EQ(PlatformPaths::downloads(), "/data/dl");
    EXPECT_EQ(PlatformPaths::desktop(), home);
    EXPECT_EQ(PlatformPaths::music(), home + "/Music");  // the climbing value is ignored
    EXPECT_EQ(PlatformPaths::pictures(), home + "/Pictures");
    EXPECT_EQ(PlatformPaths::videos(), home + "/Videos");
}

TEST(PlatformPathsTests, XdgFoldersFollowTheEnvironmentAndIgnoreRelativeValues) {
    const std::string home = tempHome();
    EXPECT_EQ(PlatformPaths::home(), home);
    EXPECT_EQ(PlatformPaths::applicationSupport(), home + "/.local/share");
    EXPECT_EQ(PlatformPaths::caches(), home + "/.cache");
    EXPECT_EQ(PlatformPaths::preferences(), home + "/.config");
    EXPECT_EQ(PlatformPaths::trash(), home + "/.local/share/Trash");
    {
        // Three kinds of value at once: an absolute path is used without its trailing slash, a
        // relative one gives way to the default, and an unset one does the same. The trash has no
        // variable here; it follows the data folder.
        ScopedEnv data("XDG_DATA_HOME", "/x/data/");
        ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");
        ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(PlatformPaths::applicationSupport(), "/x/data");
        EXPECT_EQ(PlatformPaths::trash(), "/x/data/Trash");
        EXPECT_EQ(PlatformPaths::caches(), home + "/.cache");
        EXPECT_EQ(PlatformPaths::preferences(), home + "/.config");
    }
    {
        ScopedEnv h("HOME", "/elsewhere/u");
        EXPECT_EQ(PlatformPaths::home(), "/elsewhere/u");
    }
    {
        // A relative HOME is no home: the user database answers.
        ScopedEnv h("HOME", "not/absolute");
        // The expected value is worked out the same way because the account's home differs between
        // machines; "/" is the last resort.
        EXPECT_EQ(PlatformPaths::home(), PlatformPaths::userDatabaseHome().empty() ? "/" : PlatformPaths::userDatabaseHome());
    }
    {
        ScopedEnv tmp("TMPDIR", "/var/tmp/");
        EXPECT_EQ(PlatformPaths::temporaryDirectory(), "/var/tmp");
    }
    {
        ScopedEnv tmp("TMPDIR", std::nullopt);
        EXPECT_EQ(PlatformPaths::temporaryDirectory(), "/tmp");
    }
}

TEST(PlatformPathsTests, ApplicationFoldersAndRoots) {
    const std::string home = tempHome();
    {
        ScopedEnv dirs("XDG_DATA_DIRS", "/opt/share:/usr/share/:relative:/opt/share");
        // The two folders below home come first, then the listed ones in their order. "relative"
        // is dropped, the second "/opt/share" is not repeated, and "/usr/share/" loses its slash
        // before "/applications" is added.
        std::vector<std::string> expected{home + "/.local/share/applications", home + "/Applications",
                                          "/opt/share/applications", "/usr/share/applications"};
        EXPECT_EQ(PlatformPaths::applicationFolders(), expected);
    }
    {
        ScopedEnv dirs("XDG_DATA_DIRS", std::nullopt);
        auto folders = PlatformPaths::applicationFolders();
        ASSERT_EQ(folders.size(), 4u);
        EXPECT_EQ(folders[2], "/usr/local/share/applications");
        EXPECT_EQ(folders[3], "/usr/share/applications");
    }

    EXPECT_EQ(PlatformPaths::usersParent(), "/home/");
    auto volumes = PlatformPaths::volumeRoots();
    ASSERT_EQ(volumes.size(), 3u);
    // Only the start and end are checked, which leaves the middle part of the path open.
    EXPECT_TRUE(volumes[0].starts_with("/media/") && volumes[0].ends_with("/")) << volumes[0];
    EXPECT_TRUE(volumes[1].starts_with("/run/media/") && volumes[1].ends_with("/")) << volumes[1];
    EXPECT_EQ(volumes[2], "/mnt/");
}

TEST(PlatformPathsTests, CloudRootsAreConfigurableAndBelowHome) {
    const std::string home = tempHome();
    auto roots = PlatformPaths::cloudRoots();
    ASSERT_EQ(roots.size(), PlatformPaths::defaultCloudRootNames().size());
    EXPECT_EQ(roots[0], home + "/Dropbox");
    EXPECT_NE(std::find(roots.begin(), roots.end(), home + "/Google Drive"), roots.end());

    PlatformPaths::setCloudRootNames({"Sync/", "", "/srv/cloud"});
    // A relative name is placed below home without its trailing slash, while an absolute path
    // stays as given.
    EXPECT_EQ(PlatformPaths::cloudRoots(), (std::vector<std::string>{home + "/Sync", "/srv/cloud"}));
    // The names outlive the test, so the defaults are put back. The check above is an EXPECT,
    // which lets this line run even after a mismatch.
    PlatformPaths::setCloudRootNames(PlatformPaths::defaultCloudRootNames());
}

// A death test's child works in the home of the parent's test: it hears of no test, and a home left
// empty put its files at the root of the file system, where they outlived the run and failed the next.
[[noreturn]] void writeInTheHome(const std::string& parentHome) {
    const std::string home = platform::test::tempHome();
    if (home != parentHome) {
        std::fprintf(stderr, "broken: the child's home is \"%s\"\n", home.c_str());
        // Ends the child at once, without destructors or exit handlers; status 1 makes the
        // parent's EXPECT_EXIT fail.
        std::_Exit(1);
    }
    platform::test::writeFile("child.txt", "x");
    std::_Exit(0);
}

TEST(TempHomeDeathTest, AChildProcessWritesInTheHomeOfTheParentsTest) {
    // In this style the child starts the test binary again and runs this test from the top to
    // EXPECT_EXIT, so tempHome() is called afresh there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string home = platform::test::tempHome();
    EXPECT_EXIT(writeInTheHome(home), ::testing::ExitedWithCode(0), "");
    // Read by the parent below its own home, so it passes only if the child wrote to that same
    // folder; the exit status alone would not show that.
    EXPECT_EQ(platform::test::readFile(home + "/child.txt"), "x");
}
