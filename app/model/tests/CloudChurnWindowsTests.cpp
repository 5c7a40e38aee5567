// Mass re-syncs of cloud clients found as five-minute windows, and the item facts they clean.

#include "app/model/LBCollectionCache.h"
#include "app/model/CloudChurnWindows.h"
#include "app/model/ItemFacts.h"
#include "app/model/PlacePaths.h"

#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using lumbra::CloudChurnWindows;
using lumbra::ItemFacts;
using lumbra::LBCollectionCache;
using lumbra::RecentFile;
using platform::Date;
using platform::URL;

class CloudChurnWindowsTest : public ::testing::Test {
protected:
    platform::ScopedManualClock clock_{Date(800000000.0)};
    std::string cloud_ = lumbra::PlacePaths::current()->cloudRoots.front();
    Date bucketStart_ = Date(800000000.0 - 3600);  // a multiple of 300 s, an hour ago
    LBCollectionCache tiles_;

    // `files` cloud files spread over `folders` folders, modified (and, when asked, added) inside
    // one bucket; every record goes into the test's tile data cache.
    std::vector<URL> corpus(int files, int folders, Date modified, std::optional<Date> added = std::nullopt,
                            const std::string& root = "") {
        std::vector<URL> urls;
        for (int i = 0; i < files; ++i) {
            RecentFile r;
            r.url = URL::fileURLWithPath((root.empty() ? cloud_ : root) + "/f" + std::to_string(i % folders) + "/file" +
                                             std::to_string(i) + ".txt",
                                         false);
            r.contentModificationDate = modified + (i % 7);
            if (added) r.addedToDirectoryDate = *added + (i % 5);
            tiles_.store(r);
            urls.push_back(r.url);
        }
        return urls;
    }
    RecentFile meta(const URL& url) { return tiles_.meta(url); }
};

TEST_F(CloudChurnWindowsTest, ABucketBecomesAWindowWith20FilesIn5Folders) {
    struct Case {
        int files, folders;
        bool window;
    };
    for (const Case c : {Case{25, 6, true}, Case{25, 4, false}, Case{19, 10, false}, Case{20, 5, true}}) {
        auto urls = corpus(c.files, c.folders, bucketStart_);
        CloudChurnWindows::update(urls, tiles_);
        EXPECT_EQ(CloudChurnWindows::isRewrite(meta(urls.front())), c.window) << c.files << " in " << c.folders;
        EXPECT_FALSE(CloudChurnWindows::isStamp(meta(urls.front())));
    }
}

TEST_F(CloudChurnWindowsTest, OldBucketsFoldersAndPlacesOutsideTheCloudNeverCount) {
    // Eight days ago: too old, however many files.
    auto old = corpus(40, 8, Date::now() - 8 * 86400.0);
    CloudChurnWindows::update(old, tiles_);
    EXPECT_FALSE(CloudChurnWindows::isRewrite(meta(old.front())));

    // Outside the cloud roots nothing counts.
    auto local = corpus(40, 8, bucketStart_, std::nullopt, lumbra::PlacePaths::current()->home + "/Docs");
    CloudChurnWindows::update(local, tiles_);
    EXPECT_FALSE(CloudChurnWindows::isRewrite(meta(local.front())));

    // A window counts for files only; a cloud file without a modification date is never a rewrite.
    auto urls = corpus(25, 6, bucketStart_);
    CloudChurnWindows::update(urls, tiles_);
    RecentFile folder = meta(urls.front());
    folder.isDirectory = true;
    EXPECT_FALSE(CloudChurnWindows::isRewrite(folder));
    RecentFile undated = meta(urls.front());
    undated.contentModificationDate.reset();
    EXPECT_FALSE(CloudChurnWindows::isRewrite(undated));

    // An empty corpus clears both sets.
    CloudChurnWindows::update({}, tiles_);
    EXPECT_FALSE(CloudChurnWindows::isRewrite(meta(urls.front())));
}

TEST_F(CloudChurnWindowsTest, AFileCanBeInARewriteAndAStampWindowAndItsFactsAreCleaned) {
    const Date added = bucketStart_ + 1800;
    auto urls = corpus(25, 6, bucketStart_, added);
    CloudChurnWindows::update(urls, tiles_);
    RecentFile m = meta(urls.front());
    EXPECT_TRUE(CloudChurnWindows::isRewrite(m));
    EXPECT_TRUE(CloudChurnWindows::isStamp(m));
    // A rewrite drops every date.
    ItemFacts facts(urls.front(), urls.front().path());
    EXPECT_FALSE(facts.dateAdded || facts.contentModified || facts.creation);

    // In a stamp window only, the dates are capped at the stamp ceiling (the modification date).
    RecentFile stampOnly = m;
    stampOnly.contentModificationDate = bucketStart_ - 86400 * 2;
    stampOnly.fsCreationDate = bucketStart_ + 5000;
    ItemFacts capped = ItemFacts::fromRecord(stampOnly.url, stampOnly.url.path(), stampOnly);
    EXPECT_EQ(capped.dateAdded, stampOnly.contentModificationDate);
    EXPECT_EQ(capped.fsCreation, stampOnly.contentModificationDate);
    EXPECT_EQ(capped.contentModified, stampOnly.contentModificationDate);
}

TEST(CloudChurnBuckets, BucketNumbersSaturate) {
    EXPECT_EQ(CloudChurnWindows::bucketNumber(Date(599.9)), 1);
    EXPECT_EQ(CloudChurnWindows::bucketNumber(Date(-599.9)), -1);  // cut toward zero
    EXPECT_EQ(CloudChurnWindows::bucketNumber(Date(1e300)), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(CloudChurnWindows::bucketNumber(Date(-1e300)), std::numeric_limits<std::int64_t>::min());
}

TEST(ItemFactsRules, StampCeilingAndCloudFolders) {
    RecentFile r;
    EXPECT_FALSE(lumbra::stampCeiling(r));
    r.downloadedDate = Date(5);
    EXPECT_EQ(lumbra::stampCeiling(r), Date(5));
    r.contentModificationDate = Date(9);
    EXPECT_EQ(lumbra::stampCeiling(r), Date(9));

    RecentFile folder;
    folder.url = URL::fileURLWithPath(lumbra::PlacePaths::current()->cloudRoots.front() + "/Shared", true);
    folder.isDirectory = true;
    folder.addedToDirectoryDate = Date(100);
    auto facts = ItemFacts::fromRecord(folder.url, folder.url.path(), folder);
    EXPECT_TRUE(facts.isDirectory);
    EXPECT_FALSE(facts.dateAdded);
}

}  // namespace
