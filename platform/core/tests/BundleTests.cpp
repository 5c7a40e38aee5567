/*
 * Checks how a bundle answers for its info values and finds files in its resource folder. The main
 * bundle is one shared object, so the tests steer it through the LUMBRA_RESOURCES environment
 * variable, which a scoped helper sets and puts back. Other bundles are built directly from an
 * info dictionary and a list of candidate folders.
 */
#include "platform/core/Bundle.h"

#include "platform/core/Logger.h"
#include "platform/core/URL.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

using platform::Bundle;
using platform::ScopedLogCapture;
using platform::test::tempHome;
using platform::test::writeFile;

namespace {

// Sets LUMBRA_RESOURCES for the life of the object, so an assertion that leaves the test early
// still restores it. The environment belongs to the whole process, and a later test would
// otherwise see the folder.
class ScopedResourcesEnv {
public:
    explicit ScopedResourcesEnv(const std::string& value) {
        // The old value is copied because setenv may invalidate the pointer from getenv. An empty
        // old_ means the variable was unset, which the destructor restores as unset rather than as
        // an empty text.
        if (const char* old = std::getenv("LUMBRA_RESOURCES")) old_ = old;
        ::setenv("LUMBRA_RESOURCES", value.c_str(), 1);
    }
    ~ScopedResourcesEnv() {
        if (old_) ::setenv("LUMBRA_RESOURCES", old_->c_str(), 1);
        else ::unsetenv("LUMBRA_RESOURCES");
    }

private:
    std::optional<std::string> old_;
};

}  // namespace

TEST(BundleTests, MainBundleInfo) {
    const Bundle& main = Bundle::main();
    EXPECT_EQ(&main, &Bundle::main());
    EXPECT_EQ(main.bundleIdentifier(), "com.qendro.Lumbra");
    EXPECT_EQ(main.name(), "Lumbra");
    ASSERT_TRUE(main.shortVersion());
    EXPECT_TRUE(std::regex_match(*main.shortVersion(), std::regex(R"(\d+\.\d+(\.\d+)?)"))) << *main.shortVersion();
    ASSERT_TRUE(main.buildVersion());
    EXPECT_FALSE(main.buildVersion()->empty());
    EXPECT_EQ(main.infoString("CFBundleShortVersionString"), main.shortVersion());
    // The feed entry is there only when the build configures one, and then it is HTTPS.
    if (auto feed = main.infoString("SUFeedURL")) {
        EXPECT_TRUE(feed->starts_with("https://")) << *feed;
    }
    EXPECT_EQ(main.infoValue("NoSuchKey"), std::nullopt);
}

TEST(BundleTests, InfoValuesOfOtherKindsAreNotText) {
    Bundle none(std::nullopt, {});
    EXPECT_EQ(none.infoValue("CFBundleName"), std::nullopt);
    EXPECT_EQ(none.name(), std::nullopt);

    Bundle other(Bundle::InfoDictionary{{"CFBundleVersion", std::int64_t{42}}, {"CFBundleName", std::string("X")}}, {});
    // The number is there under its own kind, but the text accessor gives nothing rather than
    // "42".
    EXPECT_EQ(other.infoValue("CFBundleVersion"), Bundle::InfoValue(std::int64_t{42}));
    EXPECT_EQ(other.buildVersion(), std::nullopt);
    EXPECT_EQ(other.name(), "X");
}

TEST(BundleTests, FindsResourcesInTheConfiguredFolderOnly) {
    const std::string root = tempHome() + "/res";
    writeFile(root + "/MenuBarAppIcon.png", "png");
    writeFile(root + "/en.lproj/Localizable.strings", "\"a\" = \"b\";");
    writeFile(tempHome() + "/outside.txt", "secret");
    ScopedResourcesEnv env(root);

    const Bundle& main = Bundle::main();
    // The variable has to be read on lookup: an earlier test may already have made the shared main
    // bundle, yet root must come first.
    const auto candidates = main.resourceFolderCandidates();
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], root);
    EXPECT_TRUE(candidates[1].ends_with("/share/lumbra")) << candidates[1];  // an install beside bin/
    EXPECT_EQ(candidates[1].find(".."), std::string::npos) << candidates[1];
    EXPECT_TRUE(candidates[2].ends_with("/app/resources")) << candidates[2];  // the source tree
    EXPECT_EQ(main.resourcePath(), root);
    EXPECT_EQ(main.path("MenuBarAppIcon", "png"), root + "/MenuBarAppIcon.png");
    EXPECT_EQ(main.path("MenuBarAppIcon.png"), root + "/MenuBarAppIcon.png");
    ASSERT_TRUE(main.url("MenuBarAppIcon", "png"));
    EXPECT_EQ(main.url("MenuBarAppIcon", "png")->path(), root + "/MenuBarAppIcon.png");
    EXPECT_FALSE(main.url("MenuBarAppIcon", "png")->hasDirectoryPath());
    EXPECT_TRUE(main.resourceURL()->hasDirectoryPath());
    EXPECT_EQ(main.path("Localizable", "strings", "en.lproj"), root + "/en.lproj/Localizable.strings");
    // The subfolder is taken exactly: a file missing from de.lproj is not looked for in en.lproj.
    EXPECT_EQ(main.path("Localizable", "strings", "de.lproj"), std::nullopt);
    EXPECT_EQ(main.path("MenuBarAppIcon", "jpg"), std::nullopt);
    // Nothing outside the resource folder can be reached.
    EXPECT_EQ(main.path("outside", "txt", ".."), std::nullopt);
    EXPECT_EQ(main.path("../outside", "txt"), std::nullopt);
    // Starts in a real subfolder and climbs two levels, from en.lproj past res to the home where
    // outside.txt lies, so a missing file is not why it finds nothing.
    EXPECT_EQ(main.path("outside", "txt", "en.lproj/../.."), std::nullopt);
    EXPECT_EQ(main.path("outside", "txt", tempHome()), std::nullopt);
    EXPECT_EQ(main.path("..", ""), std::nullopt);
}

TEST(BundleTests, MissingResourceFolderIsLoggedOnceAndFindsNothing) {
    ScopedLogCapture capture;
    Bundle bundle(std::nullopt, {tempHome() + "/nope", tempHome() + "/also-missing"});
    EXPECT_EQ(bundle.resourcePath(), std::nullopt);
    EXPECT_EQ(bundle.path("MenuBarAppIcon", "png"), std::nullopt);
    EXPECT_EQ(bundle.url("MenuBarAppIcon", "png"), std::nullopt);
    auto entries = capture.entries();
    // Three failed lookups share one entry, and it names the last folder tried too.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, platform::LogLevel::error);
    EXPECT_NE(entries[0].message.find("resource folder not found"), std::string::npos);
    EXPECT_NE(entries[0].message.find("also-missing"), std::string::npos);

    // A LUMBRA_RESOURCES that is not a folder gives way to the next candidates.
    writeFile("plain-file", "x");
    ScopedResourcesEnv env(tempHome() + "/plain-file");
    // The result depends on the machine: another candidate folder or nothing will do, as long as
    // the plain file is refused.
    auto found = Bundle::main().resourcePath();
    EXPECT_NE(found, tempHome() + "/plain-file");
}
