/*
 * Checks which paths SpotlightFixerService remembers, which of them it offers, and when it saves
 * them to its own JSON file. Remembering, renaming and forgetting change a set in memory; the file
 * follows later, from a timer or from stop(). FixerFixture supplies the settings, a watched
 * Downloads folder and a first service, and its make() builds another on the same file to play the
 * next start. Tests of the delays use a manual clock and drain the main queue around each step, so
 * queued work runs at a known time.
 */
#include "app/sources/SpotlightFixerService.h"
#include "app/sources/tests/SourcesTestSupport.h"

#include "app/base/Config.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/core/Clock.h"
#include "platform/core/FileOps.h"
#include "platform/testsupport/HangingMount.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace lumbra;

namespace {

// Each service keeps a plain pointer to config and callbacks that read the fixture, so service is
// the last member and is destroyed first. Services returned by make() must not outlive the fixture
// either.
struct FixerFixture {
    std::string home = test::homePath("");
    std::string downloads = test::makeDir(test::homePath("Downloads"));
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>(test::homePath("fixer.json"));
    std::unique_ptr<Config> config = std::make_unique<Config>(std::make_shared<basalt::ConfigUserDefaults>(defaults));
    std::string file = test::makeDir(test::homePath("fixer-store")) + "/url_fixer_v1.json";
    std::unique_ptr<SpotlightFixerService> service;

    // The watch list is set before the first service is made, so Downloads is in scope from the
    // start while the rest of the home is not.
    FixerFixture() {
        config->watchListJSON.setValue(*Config::encodeURLs({platform::URL::fileURLWithPath(downloads, true)}));
        service = make();
    }
    std::unique_ptr<SpotlightFixerService> make() {
        SpotlightFixerService::Services s;
        s.config = config.get();
        s.home = [this] { return platform::PlatformPaths::home(); };
        // A plain text test: "Tool.app/inner.txt" counts as inside a bundle, "Tool.app" without a
        // following slash does not.
        s.isInsideBundle = [](const std::string& p) { return p.find(".app/") != std::string::npos; };
        s.filePath = [this] { return file; };
        return std::make_unique<SpotlightFixerService>(std::move(s));
    }
    // The remembered paths as the service's own file holds them.
    std::vector<std::string> stored() const {
        // A file that cannot be read gives an empty list, the same as a file holding no paths; a
        // test that must tell them apart has to ask whether the file exists.
        auto text = platform::FileOps::readFile(file);
        return text ? Config::decodeStrings(text.value()) : std::vector<std::string>{};
    }
    std::string defaultsText() const {
        auto text = platform::FileOps::readFile(config->filePath());
        return text ? text.value() : std::string();
    }
};

}  // namespace

TEST(SourcesFixer, ScopeTrailingSlashAndRenamePrefix) {
    FixerFixture f;
    const auto home = platform::PlatformPaths::home();
    // Desktop lies in the home but outside the watch list, so b.pdf is dropped, while the path
    // under /media is outside the home and stays. "dir/" is stored as "dir".
    f.service->remember({f.downloads + "/a.pdf", home + "/Desktop/b.pdf", "/media/ann/USB/c.pdf", f.downloads + "/dir/",
                         f.downloads});
    EXPECT_EQ(f.service->rememberedForTesting(),
              (std::set<std::string>{f.downloads + "/a.pdf", "/media/ann/USB/c.pdf", f.downloads + "/dir", f.downloads}));

    f.service->remember({"/a/b", "/a/b/x", "/a/bc"});
    {
        // renamePrefix() is called with the service's lock already held by the caller. The block
        // ends the hold before the set is read below.
        auto hold = f.service->lock();
        // The prefix matches whole path parts: "/a/b/x" becomes "/a/c/x", but "/a/bc" only shares
        // letters with "/a/b" and stays.
        EXPECT_TRUE(f.service->renamePrefix("/a/b", "/a/c"));
        EXPECT_FALSE(f.service->renamePrefix("/nothing", "/else"));
    }
    auto now = f.service->rememberedForTesting();
    EXPECT_TRUE(now.count("/a/c") && now.count("/a/c/x") && now.count("/a/bc"));
    EXPECT_FALSE(now.count("/a/b") || now.count("/a/b/x"));
}

TEST(SourcesFixer, FixedItemsTestExistencePackagesAndScopeWithoutForgetting) {
    FixerFixture f;
    const auto kept = test::makeFile(f.downloads + "/kept.pdf");
    const auto inPackage = test::makeFile(f.downloads + "/Tool.app/inner.txt");
    // deleted.pdf was never created, so it fails the existence test; inner.txt does exist, so only
    // the package rule can keep it out of the items.
    f.service->remember({kept, inPackage, f.downloads + "/deleted.pdf"});
    std::vector<std::string> items;
    for (const auto& u : f.service->fixedItems()) items.push_back(u.path());
    EXPECT_EQ(items, (std::vector<std::string>{kept}));
    EXPECT_EQ(f.service->rememberedForTesting().size(), 3u);  // nothing is forgotten
}

TEST(SourcesFixer, WritesSixtySecondsAfterTheLatestChange) {
    platform::ScopedManualClock clock;
    FixerFixture f;
    f.service->remember({f.downloads + "/one.pdf"});
    platform::test::drainMainQueue();
    clock->advanceSeconds(30);
    // Comes 30 s after the first change and starts the 60 s wait again, moving the write from 60 s
    // to 90 s.
    f.service->remember({f.downloads + "/two.pdf"});
    platform::test::drainMainQueue();
    // Now at 89 s, one second short: a wait still counted from the first change would have written
    // at 60 s.
    clock->advanceSeconds(59);
    platform::test::drainMainQueue();
    EXPECT_TRUE(f.stored().empty());
    clock->advanceSeconds(1);
    platform::test::drainMainQueue();
    // The write is the service's own queue's: the main thread only queues it.
    EXPECT_TRUE(platform::test::runMainUntil([&] { return f.stored().size() == 2u; }));

    // A write the timer queued is done by the time stop() returns, though nothing is pending.
    f.service->remember({f.downloads + "/three.pdf"});
    platform::test::drainMainQueue();
    clock->advanceSeconds(60);
    platform::test::drainMainQueue();
    f.service->stop();
    EXPECT_EQ(f.stored().size(), 3u);

    // Nothing pending: stop writes nothing. A new service reads the stored set back.
    test::makeFile(f.file, "[\"/x\"]");
    f.service->stop();
    EXPECT_EQ(f.stored(), (std::vector<std::string>{"/x"}));
    EXPECT_EQ(f.make()->rememberedForTesting(), (std::set<std::string>{"/x"}));
}

TEST(SourcesFixer, AStreamOfChangesIsWrittenAtMost300SecondsAfterItsFirstChange) {
    platform::ScopedManualClock clock;
    FixerFixture f;
    // Changes fall at 0, 50, 100, 150 and 200 s, and the loop ends at 250 s, each change having
    // pushed the 60 s wait further on.
    for (int i = 0; i < 5; ++i) {  // a change every 50 s: never a 60 s pause
        f.service->remember({f.downloads + "/" + std::to_string(i) + ".pdf"});
        platform::test::drainMainQueue();
        clock->advanceSeconds(50);
        platform::test::drainMainQueue();
    }
    EXPECT_TRUE(f.stored().empty()) << "250 s after the first change";
    // This change at 250 s would by itself be written at 310 s; the limit counted from the first
    // change brings the write to 300 s, with all six paths in it.
    f.service->remember({f.downloads + "/5.pdf"});
    platform::test::drainMainQueue();
    clock->advanceSeconds(50);  // 300 s after the first change
    platform::test::drainMainQueue();
    EXPECT_TRUE(platform::test::runMainUntil([&] { return f.stored().size() == 6u; }));
}

TEST(SourcesFixer, PathsThatAreNotUTF8AreLeftOutOfTheWrite) {
    FixerFixture f;
    // The byte 0xff cannot occur in UTF-8. One such path must not cost the others their place in
    // the file.
    f.service->remember({"/media/ann/USB/ok.pdf", std::string("/media/ann/USB/bad\xff.pdf")});
    // stop() writes a pending change at once, so this test needs no clock.
    f.service->stop();
    EXPECT_EQ(f.stored(), (std::vector<std::string>{"/media/ann/USB/ok.pdf"}));
    EXPECT_EQ(f.make()->rememberedForTesting().size(), 1u);
}

// An older store kept the set in the settings: it moves into the service's own file once, the key
// leaves defaults.json, and from then on neither side's writes carry the other's data.
TEST(SourcesFixer, TheSettingsKeyMovesIntoItsOwnFileOnce) {
    struct Case {
        const char* name;
        const char* key;   // the key's stored text, nullptr: absent
        const char* file;  // the file's text, nullptr: absent
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"key only", "[\"/media/u/a.pdf\",\"/media/u/b.pdf\"]", nullptr, {"/media/u/a.pdf", "/media/u/b.pdf"}},
        {"key and file merge", "[\"/media/u/a.pdf\"]", "[\"/media/u/c.pdf\"]", {"/media/u/a.pdf", "/media/u/c.pdf"}},
        {"file only", nullptr, "[\"/media/u/c.pdf\"]", {"/media/u/c.pdf"}},
        {"neither", nullptr, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixerFixture f;
        // Every case uses the same store path, so the file left by the case before has to go
        // first.
        std::filesystem::remove(f.file);
        if (c.key) f.config->spotlightUrlFixerCacheJSON.setValue(c.key);
        if (c.file) test::makeFile(f.file, c.file);
        // Puts the key on disk, so that its absence further down shows it was removed and not
        // merely never written.
        ASSERT_TRUE(f.config->synchronize());
        // The fixture's own service was built before the key was set; this one is the first to
        // find it and do the move.
        auto service = f.make();
        EXPECT_EQ(service->rememberedForTesting(), c.expected);
        if (c.key || c.file) {
            const auto onDisk = f.stored();
            EXPECT_EQ(std::set<std::string>(onDisk.begin(), onDisk.end()), c.expected);
        } else {
            // With nothing to move, a start must not leave an empty file behind.
            EXPECT_FALSE(std::filesystem::exists(f.file));
        }
        // The key is gone from the settings file, and stays gone through the next start.
        EXPECT_EQ(f.defaultsText().find("spotlightUrlFixerCacheJSON"), std::string::npos);
        // One more start, with the key gone, has to find the same paths in the service's file
        // alone.
        EXPECT_EQ(f.make()->rememberedForTesting(), c.expected);
    }

    // After the move: a settings change writes no remembered path, and a fixer write leaves the
    // settings file as it was.
    FixerFixture f;
    f.config->spotlightUrlFixerCacheJSON.setValue("[\"/media/u/old.pdf\"]");
    auto service = f.make();
    // An unrelated setting, changed so that the settings file is written again after the move.
    f.config->skipDeleteConfirm.setValue(true);
    ASSERT_TRUE(f.config->synchronize());
    const auto settings = f.defaultsText();
    EXPECT_EQ(settings.find("/media/u/"), std::string::npos);
    service->remember({"/media/u/new.pdf"});
    service->stop();
    EXPECT_EQ(f.defaultsText(), settings);
    // Compared as a list, so order counts: paths are stored sorted, "new.pdf" before "old.pdf",
    // although the old one was there first.
    EXPECT_EQ(f.stored(), (std::vector<std::string>{"/media/u/new.pdf", "/media/u/old.pdf"}));
}

TEST(SourcesFixer, RemovedPathsAndEverythingBelowThemAreForgottenWhenGone) {
    FixerFixture f;
    const auto back = test::makeFile(f.downloads + "/back.pdf");  // deleted and written again
    f.service->remember({f.downloads + "/gone.pdf", back, f.downloads + "/dir", f.downloads + "/dir/a.pdf",
                         f.downloads + "/dir/sub/b.pdf", f.downloads + "/dir-other.pdf", f.downloads + "/kept.pdf"});
    // The cases run in turn on one service, so each left set starts from what the case before it
    // left.
    struct Case {
        std::vector<std::string> removed;
        bool changes;
        std::set<std::string> left;
    };
    // back.pdf is reported removed but exists, so it stays. "dir/" takes "dir" and both files
    // below it, yet not "dir-other.pdf", which only begins with the same letters. An unknown path
    // changes nothing, and forget() returns false.
    const Case cases[] = {
        {{f.downloads + "/gone.pdf", back}, true,
         {back, f.downloads + "/dir", f.downloads + "/dir/a.pdf", f.downloads + "/dir/sub/b.pdf",
          f.downloads + "/dir-other.pdf", f.downloads + "/kept.pdf"}},
        {{f.downloads + "/dir/"}, true, {back, f.downloads + "/dir-other.pdf", f.downloads + "/kept.pdf"}},
        {{f.downloads + "/never-seen.pdf"}, false, {back, f.downloads + "/dir-other.pdf", f.downloads + "/kept.pdf"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.service->forget(c.removed), c.changes);
        EXPECT_EQ(f.service->rememberedForTesting(), c.left);
    }
    f.service->stop();
    const auto onDisk = f.stored();
    EXPECT_EQ(std::set<std::string>(onDisk.begin(), onDisk.end()), cases[2].left);

    // The prune at load keeps what exists only.
    EXPECT_EQ(f.service->pruneMissing(), 2u);
    // Of the three paths still remembered only back.pdf has a file; dir-other.pdf and kept.pdf
    // were never created, which makes the two that were pruned.
    EXPECT_EQ(f.service->rememberedForTesting(), (std::set<std::string>{back}));
}

TEST(SourcesFixer, APruneOnAHangingMountNeverHoldsTheLock) {
    FixerFixture f;
    f.service->remember({"/media/u/stuck/a.pdf", "/media/u/stuck/b.pdf"});
    auto mount = std::make_shared<platform::test::HangingMount>();
    const int before = mount->hold({"/media/u/stuck/a.pdf"});
    // The prune runs on its own thread with the mount as its existence check, so the main thread
    // stays free while a.pdf gets no answer.
    std::thread prune([&] { f.service->pruneMissing([mount](const std::string& p) { return mount->exists(p); }); });
    ASSERT_TRUE(mount->waitUntilAsked(before));
    // While the disk does not answer, the main thread still remembers and reads.
    f.service->remember({"/media/u/new.pdf"});
    // Two stuck paths plus the new one. If the prune held the lock while asking, the test would
    // block here and never reach release().
    EXPECT_EQ(f.service->rememberedForTesting().size(), 3u);
    // Has to come before join(), since the prune thread cannot end while its question is still
    // held.
    mount->release();
    prune.join();
    // new.pdf was added in the middle of the prune and must survive it, so the prune may take out
    // missing paths but not put back a set it copied earlier.
    EXPECT_EQ(f.service->rememberedForTesting(),
              (std::set<std::string>{"/media/u/new.pdf", "/media/u/stuck/b.pdf"}));
    EXPECT_EQ(mount->askedOnMain, 0);
}
