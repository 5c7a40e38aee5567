/*
 * Checks folder grants: how they are saved to Bookmarks.dict, resolved again at launch, revoked
 * and moved from an older place in Documents. The code under test keeps its list of grants in
 * process-wide state, so the tests imitate a new launch by resetting that state and calling
 * loadAndResolve, while the file on disk stays. Most tests compare three views: the list in
 * memory, the entries read back from the store and the captured log lines. Failing writes and
 * reads are injected through test hooks, and these must be switched off again before normal
 * behaviour is checked.
 */
#include "Divodizara/system/FolderAccess.h"

#include "Divodizara/core/Errors.h"
#include "platform/core/FileOps.h"
#include "platform/core/KeyedArchive.h"
#include "platform/core/Logger.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

using divodizara::AccessBookmark;
using platform::URL;
namespace fs = std::filesystem;

namespace {

// Gives each test a known start, since grants, hooks and the logging switch are global and would
// otherwise leak from one test into the next. The static helpers turn URLs and stored entries into
// plain path strings that can be compared directly.
class SysFolderAccess : public ::testing::Test {
protected:
    void SetUp() override {
        // Log lines are private unless public logging is on; the tests read them.
        wasPublic_ = divodizara::BasicLogger::publicReleaseLogging();
        divodizara::BasicLogger::setPublicReleaseLogging(true);
        // Clears the grants held in memory; the tests use the same call later to stand for a
        // restart.
        divodizara::detail::resetAccessBookmarksForTesting();
        // Makes a folder in the temporary home count as the place where volumes are mounted, so
        // that an unplugged disk can be imitated by deleting a folder under it.
        divodizara::detail::setAccessBookmarkVolumeRootsForTesting(std::vector<std::string>{home() + "/media/"});
        divodizara::detail::setAccessBookmarkWriterForTesting(nullptr);
    }
    // Runs after a failed assertion too, so a hook installed by a test that stopped early is still
    // removed. Passing nullptr or nullopt takes the override away.
    void TearDown() override {
        divodizara::detail::setAccessBookmarkWriterForTesting(nullptr);
        divodizara::detail::setAccessBookmarkVolumeRootsForTesting(std::nullopt);
        divodizara::detail::resetAccessBookmarksForTesting();
        divodizara::BasicLogger::setPublicReleaseLogging(wasPublic_);
    }

    // The logging setting found at the start, put back in TearDown.
    bool wasPublic_ = false;

    static std::string home() { return platform::test::tempHome(); }
    // Asks the code under test for the location, so the tests follow it; one test below pins the
    // actual path.
    static std::string storePath() { return AccessBookmark::storeURL().path(); }

    static URL makeFolder(const std::string& relative) {
        const std::string path = home() + "/" + relative;
        fs::create_directories(path);
        return URL::fileURLWithPath(path, true);
    }

    // Keeps the order of the list, because some tests check it. Callers that don't care about
    // order sort the result themselves.
    static std::vector<std::string> paths(const std::vector<URL>& urls) {
        std::vector<std::string> out;
        for (const auto& u : urls) out.push_back(u.path());
        return out;
    }

    // Reads the file instead of the list in memory, which shows what would survive a restart. The
    // result is sorted, so expected values must be in path order. A failed read is recorded as a
    // test failure and gives an empty list.
    static std::vector<std::string> storedPaths() {
        auto read = AccessBookmark::readStore();
        EXPECT_TRUE(read.isSuccess());
        std::vector<std::string> out;
        if (read.isSuccess()) {
            for (const auto& b : read.value()) out.push_back(b.url.path());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Finds the copies that an unreadable store is renamed to, beside the store. The folder may
    // not exist yet, and iterating over a missing folder would throw.
    static std::vector<std::string> corruptSiblings() {
        std::vector<std::string> out;
        const fs::path folder = fs::path(storePath()).parent_path();
        if (!fs::exists(folder)) return out;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("Bookmarks.dict.corrupt-")) out.push_back(name);
        }
        return out;
    }
};

}  // namespace

TEST_F(SysFolderAccess, sandboxFlagsAskAccess) {
    const URL folder = makeFolder("Readable");
    EXPECT_TRUE(divodizara::isSandboxAccessible(folder));
    EXPECT_TRUE(divodizara::isSandboxAccessibleWrite(folder));
    EXPECT_FALSE(divodizara::isSandboxAccessible(URL::fileURLWithPath(home() + "/missing")));
    // The mode bits do not stop root from writing, so the read-only check would fail there.
    if (::geteuid() != 0) {  // root may write anything
        const std::string file = platform::test::writeFile("ro.txt", "x");
        ::chmod(file.c_str(), 0444);
        EXPECT_FALSE(divodizara::isSandboxAccessibleWrite(URL::fileURLWithPath(file)));
    }
}

TEST_F(SysFolderAccess, noStoreLoadsEmptyAndWritesNothing) {
    platform::ScopedLogCapture log;
    AccessBookmark::loadAndResolve();
    EXPECT_TRUE(log.contains("[AccessBookmark]: Found 0 bookmarks to resolve"));
    EXPECT_TRUE(log.contains("[AccessBookmark]: All bookmarks loaded: []"));
    EXPECT_TRUE(AccessBookmark::allBookmarks().empty());
    // Loading without a store must not leave an empty one behind.
    EXPECT_FALSE(fs::exists(storePath()));

    // Clearing succeeds without a file as well, and the log line tells this case from a real
    // deletion.
    ASSERT_TRUE(AccessBookmark::clearAll().isSuccess());
    EXPECT_TRUE(log.contains("clearAll: revoked scopes (no Bookmarks.dict on disk)"));
}

TEST_F(SysFolderAccess, grantRestartResolveRevoke) {
    const URL a = makeFolder("Projects/A");
    const URL b = makeFolder("Projects/B");
    {
        // The capture has a block of its own so that it ends before the later one starts.
        platform::ScopedLogCapture log;
        ASSERT_TRUE(AccessBookmark::append(a).isSuccess());
        ASSERT_TRUE(AccessBookmark::append(b).isSuccess());
        // The number is the total in the store after the save, not how many were added: first 1,
        // then 2.
        EXPECT_TRUE(log.contains("Successfully saved 1 bookmarks"));
        EXPECT_TRUE(log.contains("Successfully saved 2 bookmarks"));
    }
    struct stat st {};
    ASSERT_EQ(::stat(storePath().c_str(), &st), 0);
    // The store lists folders the person has granted, so only the owner may read it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    divodizara::detail::resetAccessBookmarksForTesting();  // a new launch
    AccessBookmark::loadAndResolve();
    auto all = paths(AccessBookmark::allBookmarks());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{a.path(), b.path()}));
    // A count of 1 after the reload shows that nothing was carried over from before the reset.
    // Removing the grant must bring it back to 0.
    EXPECT_EQ(divodizara::detail::accessBookmarkAccessCount(a.path()), 1);

    platform::ScopedLogCapture log;
    ASSERT_TRUE(AccessBookmark::remove(a).isSuccess());
    EXPECT_TRUE(log.contains("remove: revoked A; 1 bookmark(s) remain"));
    EXPECT_EQ(paths(AccessBookmark::allBookmarks()), std::vector<std::string>{b.path()});
    EXPECT_EQ(divodizara::detail::accessBookmarkAccessCount(a.path()), 0);
    EXPECT_EQ(storedPaths(), std::vector<std::string>{b.path()});

    // Removing what is not stored keeps the entries and says so.
    ASSERT_TRUE(AccessBookmark::remove(URL::fileURLWithPath(home() + "/Other")).isSuccess());
    EXPECT_TRUE(log.contains("remove: revoked Other; 1 bookmark(s) remain"));

    ASSERT_TRUE(AccessBookmark::clearAll().isSuccess());
    EXPECT_TRUE(log.contains("clearAll: revoked scopes and deleted Bookmarks.dict"));
    EXPECT_FALSE(fs::exists(storePath()));
    EXPECT_TRUE(AccessBookmark::allBookmarks().empty());
    EXPECT_EQ(divodizara::detail::accessBookmarkAccessCount(b.path()), 0);
}

TEST_F(SysFolderAccess, appendingTheSamePathReplacesItsEntry) {
    const URL a = makeFolder("Same");
    const URL other = makeFolder("Other");
    ASSERT_TRUE(AccessBookmark::append(a).isSuccess());
    ASSERT_TRUE(AccessBookmark::append(other).isSuccess());
    ASSERT_TRUE(AccessBookmark::append(a).isSuccess());
    // On disk a path is stored once, so three appends leave two entries. "Other" sorts before
    // "Same".
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{other.path(), a.path()}));
    // The list in memory is different: it keeps one item per append, in order, so the repeated
    // folder appears twice. Code that counts grants must not take its size for the number of
    // stored entries.
    EXPECT_EQ(paths(AccessBookmark::allBookmarks()), (std::vector<std::string>{a.path(), other.path(), a.path()}));
}

TEST_F(SysFolderAccess, corruptStoreIsMovedAsideAndStoreStartsEmpty) {
    const URL a = makeFolder("Keep");
    platform::test::writeFile(storePath(), "this is not an archive");
    platform::ScopedLogCapture log;
    AccessBookmark::loadAndResolve();
    EXPECT_TRUE(log.contains("Bookmarks.dict is unreadable"));
    EXPECT_TRUE(log.contains("Found 0 bookmarks to resolve"));
    // The bad file is renamed and not deleted, so its content is still there to look at.
    EXPECT_EQ(corruptSiblings().size(), 1u);
    EXPECT_FALSE(fs::exists(storePath()));

    // Grants can be saved again.
    ASSERT_TRUE(AccessBookmark::append(a).isSuccess());
    EXPECT_EQ(storedPaths(), std::vector<std::string>{a.path()});
}

// Feeds the loader archives that are well formed but hold the wrong content, and others that are
// broken or cut short. Each must end in the same state: no grants, no store and one file set
// aside.
TEST_F(SysFolderAccess, craftedArchivesNeverCrash) {
    using platform::ArchiveValue;
    const auto archive = [](const ArchiveValue& root) {
        return platform::KeyedArchiver::archivedData(root, true).value().toString();
    };
    // The explicit length of 13 is needed because the literal contains zero bytes; without it the
    // string would end at the first one.
    std::string hugeCount("LKAR\x01\x01\x00\x00\x0A\xFF\xFF\xFF\x7F", 13);
    std::string deep("LKAR\x01\x01\x00\x00", 8);
    // 5000 rounds of 5 bytes after the 8-byte start give 25008 bytes.
    for (int i = 0; i < 5000; ++i) deep += std::string("\x09\x01\x00\x00\x00", 5);
    const std::string cases[] = {
        archive(ArchiveValue(ArchiveValue::Array{})),                                                // root not a dictionary
        archive(ArchiveValue(ArchiveValue::Dictionary{{"file:///x", ArchiveValue("text")}})),        // a class not allowed
        archive(ArchiveValue(ArchiveValue::Dictionary{{"not a url", ArchiveValue(platform::Data())}})),  // key not a URL
        hugeCount,
        deep,
        std::string("LKAR", 4),
        std::string(),
    };
    for (const auto& bytes : cases) {
        divodizara::detail::resetAccessBookmarksForTesting();
        // Removes the whole store folder, so that the one set-aside file counted below comes from
        // this case and not from an earlier one.
        fs::remove_all(fs::path(storePath()).parent_path());
        platform::test::writeFile(storePath(), bytes);
        AccessBookmark::loadAndResolve();
        EXPECT_TRUE(AccessBookmark::allBookmarks().empty());
        EXPECT_FALSE(fs::exists(storePath())) << bytes.size();
        // The empty file counts as unreadable too, unlike a store that is missing.
        EXPECT_EQ(corruptSiblings().size(), 1u) << bytes.size();
    }
}

// A folder that cannot be found is treated in two ways. Under a volume root it may come back, so
// its grant stays in the store but is not active; elsewhere it is taken as deleted, and its grant
// is dropped from the store.
TEST_F(SysFolderAccess, unmountedGrantIsKeptAndMissingGrantDropped) {
    const URL onVolume = makeFolder("media/Disk/Photos");
    const URL gone = makeFolder("Gone");
    const URL here = makeFolder("Here");
    for (const auto& u : {onVolume, gone, here}) ASSERT_TRUE(AccessBookmark::append(u).isSuccess());

    fs::remove_all(home() + "/media/Disk");  // the volume is unplugged
    fs::remove_all(gone.path());             // the folder is deleted
    divodizara::detail::resetAccessBookmarksForTesting();
    platform::ScopedLogCapture log;
    AccessBookmark::loadAndResolve();
    EXPECT_EQ(paths(AccessBookmark::allBookmarks()), std::vector<std::string>{here.path()});
    // The count is 1 although two folders are missing, because the one on the volume is not among
    // the dropped.
    EXPECT_TRUE(log.contains("Dropping 1 unresolvable bookmark(s): [\"" + gone.path() + "\"]"));
    EXPECT_TRUE(log.contains("resolveBookmark failed: "));
    std::vector<std::string> expected{here.path(), onVolume.path()};
    // storedPaths returns sorted paths, so the expected list has to be sorted as well.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(storedPaths(), expected);

    // Plugged in again, the grant comes back (a new folder here, so stale and re-created too).
    makeFolder("media/Disk/Photos");
    divodizara::detail::resetAccessBookmarksForTesting();
    AccessBookmark::loadAndResolve();
    auto all = paths(AccessBookmark::allBookmarks());
    // A re-created grant is listed twice in memory, one after the other. unique removes only
    // neighbouring repeats, which is enough for that.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, expected);
    EXPECT_EQ(storedPaths(), expected);
}

TEST_F(SysFolderAccess, staleGrantIsRecreated) {
    const URL a = makeFolder("Recreated");
    ASSERT_TRUE(AccessBookmark::append(a).isSuccess());
    // Kept so that the bookmark data can be compared with the data after the refresh.
    const auto before = AccessBookmark::readStore().value();
    fs::remove_all(a.path());
    // Hold the old inode so the new folder cannot reuse it.
    const std::string holder = platform::test::writeFile("holder", "x");
    makeFolder("Recreated");
    divodizara::detail::resetAccessBookmarksForTesting();
    platform::ScopedLogCapture log;
    AccessBookmark::loadAndResolve();
    EXPECT_TRUE(log.contains("Bookmark is stale but access granted: " + a.path()));
    EXPECT_TRUE(log.contains("Re-creating stale bookmark for: " + a.path()));
    // The path is listed twice, as after a second append, while the store below still has a single
    // entry.
    EXPECT_EQ(paths(AccessBookmark::allBookmarks()), (std::vector<std::string>{a.path(), a.path()}));
    const auto after = AccessBookmark::readStore().value();
    ASSERT_EQ(after.size(), 1u);
    // The path is unchanged, so only different data proves that the bookmark was made anew for the
    // new folder.
    EXPECT_NE(after[0].data, before[0].data);
}

// Saving comes before changing memory: when the write fails, both append and remove must leave the
// list as it was. Otherwise the running program and its next launch would disagree about what is
// granted.
TEST_F(SysFolderAccess, failedWriteLeavesMemoryAndFileAsTheyWere) {
    const URL a = makeFolder("A");
    const URL b = makeFolder("B");
    ASSERT_TRUE(AccessBookmark::append(a).isSuccess());
    // Stands in for a full disk. The hook replaces just the write, so reading the store still
    // works.
    divodizara::detail::setAccessBookmarkWriterForTesting(
        [](const std::string&, const platform::Data&) -> platform::Result<void> { return platform::Error::posix(ENOSPC, "write"); });
    platform::ScopedLogCapture log;

    auto appended = AccessBookmark::append(b);
    ASSERT_TRUE(appended.isFailure());
    EXPECT_EQ(appended.error().code(), ENOSPC);
    EXPECT_TRUE(log.contains("Failed to save bookmark: "));
    EXPECT_EQ(paths(AccessBookmark::allBookmarks()), std::vector<std::string>{a.path()});

    auto removed = AccessBookmark::remove(a);
    ASSERT_TRUE(removed.isFailure());
    EXPECT_TRUE(log.contains("remove: failed to rewrite Bookmarks.dict: "));
    // The folder stays granted because its entry is still on disk; dropping it from memory alone
    // would let it return at the next launch.
    EXPECT_EQ(paths(AccessBookmark::allBookmarks()), std::vector<std::string>{a.path()});

    divodizara::detail::setAccessBookmarkWriterForTesting(nullptr);
    EXPECT_EQ(storedPaths(), std::vector<std::string>{a.path()});  // the revoked folder is still stored
}

TEST_F(SysFolderAccess, bookmarkFailsForAMissingItem) {
    // Making a bookmark needs an existing item, and the failure is returned rather than thrown.
    auto created = AccessBookmark::createBookmark(URL::fileURLWithPath(home() + "/nothing"), {});
    ASSERT_TRUE(created.isFailure());
    platform::ScopedLogCapture log;
    ASSERT_TRUE(AccessBookmark::append(URL::fileURLWithPath(home() + "/nothing")).isFailure());
    EXPECT_TRUE(AccessBookmark::allBookmarks().empty());
    EXPECT_TRUE(AccessBookmark::resolveBookmark(platform::Data::fromString("junk")).isFailure());
    // The entry can be built directly from a path that does not exist and without data; only
    // createBookmark looks at the disk.
    EXPECT_EQ(AccessBookmark(URL::fileURLWithPath("/a/b"), {}).description(), "AccessBookmark: /a/b");
}

// One thread appends twenty folders while another keeps copying the list, so a missing lock would
// show up as a crash or a wrong size.
TEST_F(SysFolderAccess, listIsReadSafelyWhileWritten) {
    std::vector<URL> folders;
    for (int i = 0; i < 20; ++i) folders.push_back(makeFolder("F" + std::to_string(i)));
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::size_t last = 0;
        while (!done) {
            const auto all = AccessBookmark::allBookmarks();
            // Only appends run meanwhile, so the list may grow or stay the same between two reads
            // but not shrink.
            EXPECT_GE(all.size(), last);
            last = all.size();
        }
    });
    for (const auto& f : folders) ASSERT_TRUE(AccessBookmark::append(f).isSuccess());
    // The flag must be set before the join, or the reader would loop on and the join would not
    // return.
    done = true;
    reader.join();
    EXPECT_EQ(AccessBookmark::allBookmarks().size(), folders.size());
}

// A store that cannot be read just now is not a corrupt one. Setting it aside or writing a new one
// would lose grants over a passing error, so load, append and remove must all leave the file alone
// and report the error.
TEST_F(SysFolderAccess, readErrorsLeaveTheStoreAndItsGrantsAlone) {
    const URL a = makeFolder("Granted/A");
    const URL b = makeFolder("Granted/B");
    for (int err : {EACCES, EIO}) {
        SCOPED_TRACE(err);
        divodizara::detail::resetAccessBookmarksForTesting();
        fs::remove_all(fs::path(storePath()).parent_path());
        ASSERT_TRUE(AccessBookmark::append(a).isSuccess());
        // The exact bytes are kept, to compare once reads work again.
        const std::string before = platform::FileOps::readFile(storePath()).value();

        // Makes reads of this one path fail with the given error until the call with 0 below.
        platform::FileOps::detail::failReadsForTesting(storePath(), err);
        platform::ScopedLogCapture log;
        AccessBookmark::loadAndResolve();  // a launch that meets the passing error
        EXPECT_TRUE(log.contains("Failed to load bookmarks: "));
        EXPECT_EQ(paths(AccessBookmark::allBookmarks()), std::vector<std::string>{a.path()});  // kept as it was
        // Adding a grant needs the existing entries first. If the read error were ignored, the new
        // file would hold only the second folder and the first grant would be gone.
        auto appended = AccessBookmark::append(b);
        ASSERT_TRUE(appended.isFailure());
        EXPECT_EQ(appended.error().code(), err);
        EXPECT_TRUE(log.contains("Failed to save bookmark: "));
        ASSERT_TRUE(AccessBookmark::remove(a).isFailure());
        EXPECT_TRUE(log.contains("remove: failed to rewrite Bookmarks.dict: "));
        platform::FileOps::detail::failReadsForTesting(storePath(), 0);

        EXPECT_EQ(platform::FileOps::readFile(storePath()).value(), before);
        // No copy was set aside, which sets this case apart from an undecodable store.
        EXPECT_TRUE(corruptSiblings().empty());
        divodizara::detail::resetAccessBookmarksForTesting();  // the next launch gets them back
        AccessBookmark::loadAndResolve();
        EXPECT_EQ(paths(AccessBookmark::allBookmarks()), std::vector<std::string>{a.path()});
    }

    // A folder standing at the store path is left where it is.
    fs::remove_all(fs::path(storePath()).parent_path());
    // The inner folder makes the directory non-empty, so the check below also notices if its
    // content were lost.
    fs::create_directories(storePath() + "/inside");
    divodizara::detail::resetAccessBookmarksForTesting();
    AccessBookmark::loadAndResolve();
    EXPECT_TRUE(AccessBookmark::allBookmarks().empty());
    EXPECT_TRUE(fs::is_directory(storePath() + "/inside"));
    EXPECT_TRUE(corruptSiblings().empty());
    EXPECT_TRUE(AccessBookmark::append(a).isFailure());
    // The directory has to go before a file can be written under the same name.
    fs::remove_all(storePath());

    // A file over the size limit is set aside, as an undecodable one is.
    platform::test::writeFile(storePath(), std::string((8u << 20) + 1, 'x'));
    AccessBookmark::loadAndResolve();
    EXPECT_FALSE(fs::exists(storePath()));
    EXPECT_EQ(corruptSiblings().size(), 1u);
}

namespace {

std::string documentsStorePath() { return platform::test::tempHome() + "/Documents/Bookmarks.dict"; }

// A store written the way earlier versions did, into ~/Documents, granting the given folders.
void writeStoreInDocuments(const std::vector<URL>& grants) {
    std::vector<AccessBookmark> entries;
    // Each call takes over the list so far and returns it with the new entry, so the loop gathers
    // the grants into one store.
    for (const auto& url : grants) entries = AccessBookmark::createBookmark(url, std::move(entries)).value();
    const std::string store = AccessBookmark::storeURL().path();
    // Writes to the current location first and then renames the file into Documents. A store
    // already in the data folder would be replaced, so a test that needs both must save the
    // current one beforehand.
    ASSERT_TRUE(AccessBookmark::writeStore(entries).isSuccess());
    // The rename fails unless the target folder exists.
    fs::create_directories(fs::path(documentsStorePath()).parent_path());
    fs::rename(store, documentsStorePath());
}

}  // namespace

TEST_F(SysFolderAccess, storeLivesInTheDataFolderAndNeverMakesDocuments) {
    const URL a = makeFolder("Work/A");
    // Guards the check at the end, which would prove nothing if the folder had been there from the
    // start.
    ASSERT_FALSE(fs::exists(home() + "/Documents"));
    ASSERT_TRUE(AccessBookmark::append(a).isSuccess());
    EXPECT_EQ(storePath(), home() + "/.local/share/com.qendro.Lumbra/Bookmarks.dict");
    EXPECT_TRUE(fs::is_regular_file(storePath()));
    // The store's folder is open to its owner alone, mode 0700.
    EXPECT_EQ(fs::status(fs::path(storePath()).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(home() + "/Documents"));  // no folder of the person's is made

    divodizara::detail::resetAccessBookmarksForTesting();
    AccessBookmark::loadAndResolve();
    EXPECT_EQ(paths(AccessBookmark::allBookmarks()), std::vector<std::string>{a.path()});
}

TEST_F(SysFolderAccess, oldStoreInDocumentsIsMovedOnceWithItsGrants) {
    const URL a = makeFolder("Work/A");
    const URL b = makeFolder("Work/B");
    const URL c = makeFolder("Work/C");
    // The data folder already holds a grant of B (made later: it wins) and of C.
    ASSERT_TRUE(AccessBookmark::append(b).isSuccess());
    ASSERT_TRUE(AccessBookmark::append(c).isSuccess());
    platform::Data keptB;
    const auto before = AccessBookmark::readStore().value();
    // Remembers the newer bookmark data for B, so that the merge can be checked to have kept it.
    for (const auto& entry : before)
        if (entry.url.path() == b.path()) keptB = entry.data;
    // The helper below uses the same path as the current store, so its bytes are saved, the file
    // is removed, and the bytes are written back once the old store is in Documents.
    const std::string current = platform::FileOps::readFile(storePath()).value();
    fs::remove(storePath());
    writeStoreInDocuments({a, b});
    platform::test::writeFile(storePath(), current);

    divodizara::detail::resetAccessBookmarksForTesting();  // the first launch of this version
    platform::ScopedLogCapture log;
    AccessBookmark::loadAndResolve();
    // The old store holds A and B, the current one B and C. B is merged by path, so the total is 3
    // and not 4.
    EXPECT_TRUE(log.contains("Moved " + documentsStorePath() + " to " + storePath() + " (3 bookmarks)"));
    EXPECT_FALSE(fs::exists(documentsStorePath()));
    // The folder itself stays, now empty; only the store file is taken out of it.
    EXPECT_EQ(platform::test::namesIn(home() + "/Documents"), std::vector<std::string>{});
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{a.path(), b.path(), c.path()}));
    const auto after = AccessBookmark::readStore().value();
    for (const auto& entry : after)
        if (entry.url.path() == b.path()) {
            // For a path in both stores the data folder's entry must win, because the one from
            // Documents is older.
            EXPECT_EQ(entry.data, keptB);
        }
    auto all = paths(AccessBookmark::allBookmarks());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{a.path(), b.path(), c.path()}));

    // Once: the next launch finds nothing to move and keeps the grants.
    divodizara::detail::resetAccessBookmarksForTesting();
    // A new capture, so that the "Moved" line of the first launch cannot be found in it.
    platform::ScopedLogCapture again;
    AccessBookmark::loadAndResolve();
    EXPECT_FALSE(again.contains("Moved "));
    EXPECT_EQ(AccessBookmark::allBookmarks().size(), 3u);
}

// A file in Documents may belong to the person and merely share the name. It counts as the old
// store only if its records can be read, so other content is neither moved, renamed nor deleted,
// and new grants go to the data folder as usual.
TEST_F(SysFolderAccess, aBookmarksDictInDocumentsThatIsNotTheStoreIsLeftAlone) {
    using platform::ArchiveValue;
    const URL a = makeFolder("Work/A");
    const auto archive = [](const ArchiveValue& root) {
        return platform::KeyedArchiver::archivedData(root, true).value().toString();
    };
    struct Case {
        const char* what;
        std::string bytes;
        // An errno value to inject on reads; 0 means that the file can be read.
        int readError = 0;
    };
    const Case cases[] = {
        {"text", "my own notes about bookmarks"},
        {"another program's archive of URLs",
         archive(ArchiveValue(ArchiveValue::Dictionary{{"file:///x", ArchiveValue(platform::Data::fromString("not a record"))}}))},
        {"empty", ""},
        {"unreadable", "whatever", EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without either folder, so the checks on names and entries see only what
        // this case made.
        fs::remove_all(home() + "/Documents");
        fs::remove_all(fs::path(storePath()).parent_path());
        divodizara::detail::resetAccessBookmarksForTesting();
        const std::string person = platform::test::writeFile(documentsStorePath(), c.bytes);
        if (c.readError) platform::FileOps::detail::failReadsForTesting(person, c.readError);
        platform::ScopedLogCapture log;
        AccessBookmark::loadAndResolve();
        ASSERT_TRUE(AccessBookmark::append(a).isSuccess());
        // The injected error is cleared before the content is compared.
        if (c.readError) platform::FileOps::detail::failReadsForTesting(person, 0);
        EXPECT_TRUE(log.contains("Leaving " + person + " alone: "));
        EXPECT_EQ(platform::test::readFile(person), c.bytes);
        // Checks the whole folder: no set-aside copy may appear in Documents, unlike beside the
        // store in the data folder.
        EXPECT_EQ(platform::test::namesIn(home() + "/Documents"), std::vector<std::string>{"Bookmarks.dict"});
        EXPECT_EQ(storedPaths(), std::vector<std::string>{a.path()});
    }
    // A folder or a link of that name is not the store either.
    fs::remove_all(home() + "/Documents");
    // Creating folders along this path makes the store's own name a directory.
    fs::create_directories(documentsStorePath() + "/inside");
    AccessBookmark::loadAndResolve();
    EXPECT_TRUE(fs::is_directory(documentsStorePath() + "/inside"));
}

// When the move fails, the old store must stay in place and in use: its grants are loaded from
// Documents, and the file goes only after the new one has been written.
TEST_F(SysFolderAccess, aDataFolderThatCannotBeWrittenKeepsTheOldStoreAndItsGrants) {
    const URL a = makeFolder("Work/A");
    writeStoreInDocuments({a});
    const std::string before = platform::test::readFile(documentsStorePath());
    // Installed after the old store has been prepared, because the helper writes a store as well
    // and needs the real writer.
    divodizara::detail::setAccessBookmarkWriterForTesting(
        [](const std::string& path, const platform::Data&) -> platform::Result<void> { return platform::Error::posix(EACCES, "write " + path); });
    divodizara::detail::resetAccessBookmarksForTesting();
    platform::ScopedLogCapture log;
    AccessBookmark::loadAndResolve();
    EXPECT_TRUE(log.contains("Could not move " + documentsStorePath() + " to " + storePath() + ": "));
    EXPECT_EQ(paths(AccessBookmark::allBookmarks()), std::vector<std::string>{a.path()});  // the grant still holds
    EXPECT_EQ(platform::test::readFile(documentsStorePath()), before);
    // Removing needs a rewritten store, which the failing writer refuses, so the old file must
    // keep its bytes.
    EXPECT_TRUE(AccessBookmark::remove(a).isFailure());  // said, and nothing lost
    EXPECT_EQ(platform::test::readFile(documentsStorePath()), before);

    // Writable again, the next operation moves it.
    divodizara::detail::setAccessBookmarkWriterForTesting(nullptr);
    // Starts from empty memory, so the grant seen at the end must come from the moved store.
    divodizara::detail::resetAccessBookmarksForTesting();
    AccessBookmark::loadAndResolve();
    EXPECT_FALSE(fs::exists(documentsStorePath()));
    EXPECT_EQ(storedPaths(), std::vector<std::string>{a.path()});
    EXPECT_EQ(paths(AccessBookmark::allBookmarks()), std::vector<std::string>{a.path()});
}
