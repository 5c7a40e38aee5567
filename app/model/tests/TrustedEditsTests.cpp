// Which edits may lift a file: the path, name and extension rules, and the edit-batch tracker.

#include "app/model/EditBatchTracker.h"
#include "app/model/PlacePaths.h"
#include "app/model/TrustedEdits.h"

#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using lumbra::EditBatchTracker;
using platform::URL;

TEST(TrustedEditRules, NoiseReasonNamesTheFirstRuleThatMatches) {
    struct Case {
        const char* path;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {"/Users/ann/Library/Containers/x.txt", "path(/library/containers/)"},
        {"/Users/ann/dev/site/node_modules/lib/index.js", "component(node_modules)"},
        {"/Users/ann/Build/a.txt", "component(build)"},
        {"/Users/ann/Documents/Report.pages/Data/p.png", "insidePackage(.pages)"},
        {"/Users/ann/Documents/Report.pages", std::nullopt},  // the last part is not a package test
        {"/home/ann/Logs", "component(logs)"},
        // A pattern wins over a component; of two components the first from the left.
        {"/home/ann/.cache/Library/Containers/a", "path(/library/containers/)"},
        {"/home/ann/dist/out/a.js", "component(dist)"},
        // A noise component after a package still names the component.
        {"/home/ann/A.app/build/x", "component(build)"},
        // The Linux places.
        {"/home/ann/proj/CMakeFiles/x.c", "component(cmakefiles)"},
        {"/media/ann/Disk/.Trash-1000/files/a.txt", "path(/.trash-)"},
        {"/home/ann/.local/share/app/state.txt", "path(/.local/share/)"},
        {"/home/ann/.var/app/org.x/data.txt", "path(/.var/app/)"},
        // Doubled and trailing separators give no empty parts.
        {"//home//ann//notes.md/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lumbra::noiseReasonForPath(c.path), c.reason) << c.path;
}

TEST(TrustedEditRules, GeneratedNamesAndCandidates) {
    for (const char* name : {"App.MIN.JS", "Package-Lock.json", "styles.min.css", "Cargo.lock", "x.pb.swift"})
        EXPECT_TRUE(lumbra::isGeneratedFileName(name)) << name;
    for (const char* name : {"main.js", "Package.json", "min.js", ""}) EXPECT_FALSE(lumbra::isGeneratedFileName(name)) << name;

    struct Case {
        const char* path;
        bool candidate;
    };
    const Case cases[] = {
        {"/home/ann/notes.md", true},        {"/home/ann/photo.JPG", true},
        {"/home/ann/song.flac", true},       {"/home/ann/data.json", false},  // not a content kind
        {"/home/ann/archive.zip", false},    // artefact
        {"/home/ann/yarn.lock", false},      // lock file
        {"/home/ann/README", false},         // no extension
        {"/home/ann/repo/.git/notes.md", false},
        {"/home/ann/app.min.js", false},     {"/home/ann/main.o", false},
        {"/home/ann/.md", false},            // a hidden name, no extension
        {"/home/ann/v1.pdf/README", false},  // the extension is the last component's
        {"/home/ann/x.SWIFTSOURCEINFO", false}, {"/home/ann/x.averyverylongextension", false},
        {"/", false},
    };
    for (const auto& c : cases) {
        const URL url = URL::fileURLWithPath(c.path, false);
        EXPECT_EQ(lumbra::isTrustedEditCandidate(url), c.candidate) << c.path;
        // The path form reads the same name and extension as the URL gives them.
        EXPECT_EQ(lumbra::isTrustedEditCandidateFilePath(url.path()), c.candidate) << c.path;
        EXPECT_EQ(lumbra::editLeadForFilePath(url.path()), lumbra::editLead(lumbra::asciiLower(url.pathExtension())))
            << c.path;
    }
    EXPECT_EQ(lumbra::editLeadForFilePath("/home/ann/Settings.JSON"), 5.0);

    EXPECT_EQ(lumbra::editLead("json"), 5.0);
    EXPECT_EQ(lumbra::editLead("toml"), 5.0);
    EXPECT_EQ(lumbra::editLead("txt"), 2.0);
}

// The path rules judge what lies below the home or watched folder that holds a path: folders
// above it (a home under "/srv/build", a watched folder under "/data/tmp") are how the machine is
// laid out, and never keep an edit from counting; the same names below it still do.
TEST(TrustedEditRules, OnlyThePartBelowTheHomeOrWatchedFolderIsJudged) {
    const std::string savedHome = std::getenv("HOME");
    ::setenv("HOME", "/srv/build/home/ann", 1);
    lumbra::PlacePaths::setWatchedFolders({"/data/tmp/share/", "/data/tmp/share/Cache", "/"});
    struct Case {
        const char* path;
        bool candidate;
    };
    const Case cases[] = {
        {"/srv/build/home/ann/notes.md", true},
        {"/srv/build/home/ann/Documents/photo.JPG", true},
        {"/srv/build/home/ann/dev/build/notes.md", false},
        {"/srv/build/home/ann/.cache/notes.md", false},
        {"/srv/build/home/ann/Library/Containers/x.txt", false},  // a pattern right below the home
        {"/srv/build/home/ann/Report.pages/Data/p.png", false},
        {"/data/tmp/share/plan.txt", true},
        {"/data/tmp/share/tmp/plan.txt", false},
        {"/data/tmp/share/Cache/plan.txt", true},  // the longest watched folder holds it
        {"/data/tmp/share/Cache/logs/plan.txt", false},
        {"/data/tmp/shared/plan.txt", false},  // a sibling is under no root: judged whole
        {"/srv/build/other/notes.md", false},
        {"/data/tmp/share/archive.zip", false},  // the name rules stay
    };
    for (const auto& c : cases) {
        const URL url = URL::fileURLWithPath(c.path, false);
        EXPECT_EQ(lumbra::isTrustedEditCandidate(url), c.candidate) << c.path;
        EXPECT_EQ(lumbra::isTrustedEditCandidateFilePath(url.path()), c.candidate) << c.path;
    }
    // The whole-path rule is still there for a caller that wants it.
    EXPECT_EQ(lumbra::noiseReasonForPath("/srv/build/home/ann/notes.md"), "component(build)");
    lumbra::PlacePaths::setWatchedFolders({});
    ::setenv("HOME", savedHome.c_str(), 1);
}

class EditBatchTrackerTest : public ::testing::Test {
protected:
    platform::ScopedManualClock clock_;
    EditBatchTracker tracker_;

    void recordEdits(int count, platform::Date first, double spacing) {
        for (int i = 0; i < count; ++i)
            tracker_.recordEdit("/p/f" + std::to_string(i) + ".txt", first + spacing * i);
    }
};

TEST_F(EditBatchTrackerTest, EightEditsWithin120SecondsMarkEveryPathSevenDoNot) {
    const auto now = platform::Date::now();
    recordEdits(7, now - 119, 17);  // seven edits spread over 102 s
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(tracker_.isInBatch("/p/f" + std::to_string(i) + ".txt"));
    tracker_.recordEdit("/p/f7.txt", now);  // the eighth, 119 s after the first
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(tracker_.isInBatch("/p/f" + std::to_string(i) + ".txt")) << i;
    EXPECT_FALSE(tracker_.isInBatch("/q/f0.txt"));
    // Paths are taken as given: another spelling is another path.
    EXPECT_FALSE(tracker_.isInBatch("/p/./f0.txt"));
}

TEST_F(EditBatchTrackerTest, AnEditMoreThan120SecondsLaterStartsTheFolderAfresh) {
    const auto now = platform::Date::now();
    recordEdits(7, now - 300, 1);
    tracker_.recordEdit("/p/late.txt", now - 300 + 6 + 121);  // 121 s after the seventh
    EXPECT_FALSE(tracker_.isInBatch("/p/late.txt"));
    EXPECT_FALSE(tracker_.isInBatch("/p/f0.txt"));
}

TEST_F(EditBatchTrackerTest, MarksExpireAt300SecondsAndAreRenewed) {
    const auto now = platform::Date::now();
    recordEdits(8, now, 1);
    clock_->advanceSeconds(299);
    EXPECT_TRUE(tracker_.isInBatch("/p/f0.txt"));
    clock_->advanceSeconds(1);
    EXPECT_FALSE(tracker_.isInBatch("/p/f0.txt"));
    // Recording the same eight edits again renews the marks.
    recordEdits(8, platform::Date::now(), 1);
    clock_->advanceSeconds(299);
    EXPECT_TRUE(tracker_.isInBatch("/p/f3.txt"));
}

}  // namespace
