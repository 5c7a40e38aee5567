#include "platform/core/Clock.h"
#include "platform/files/MetadataQuery.h"
#include "platform/files/tests/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace platform;
using namespace files_test;
namespace fs = std::filesystem;

namespace {

std::set<std::string> runQuery(const MetadataPredicate& predicate, const std::string& scope, unsigned threads = 0) {
    auto query = MetadataQuery::create(predicate);
    query->setSearchScope({scope});
    if (threads) query->setCrawlThreads(threads);
    std::atomic<bool> done{false};
    query->observeFinish([&done] { done = true; });
    EXPECT_TRUE(query->execute());
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    std::set<std::string> paths;
    for (const auto& item : query->results()) paths.insert(item->path());
    return paths;
}

// What the walk must find, by an independent walk: every entry below `root` whose name contains
// `text`, hidden entries and what lies below them left out, links not followed.
std::set<std::string> reference(const std::string& root, const std::string& text) {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (name.front() == '.') {
            it.disable_recursion_pending();
            continue;
        }
        if (name.find(text) != std::string::npos) out.insert(it->path().string());
    }
    return out;
}

size_t openDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The descriptors open on `root` or anything under it. Counted by what they point at, not in all:
// work an earlier test left (a file-system stream that reopens its watch) opens and closes
// descriptors of its own while a walk runs.
std::vector<std::string> descriptorsUnder(const std::string& root) {
    std::vector<std::string> open;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
        const auto target = fs::read_symlink(e.path(), ec);
        if (ec) continue;
        const std::string path = target.string();
        if (path == root || path.starts_with(root + "/")) open.push_back(path);
    }
    return open;
}

}  // namespace

// A tree with a wide folder, a deep chain, a bushy binary tree (folders waiting at every level at
// once, on every thread), hidden entries and a link to a folder: the walk on one thread and on
// many finds exactly what an independent walk finds — also when it may keep only a few folder
// descriptors open and opens the rest by path, and whether the query reads every entry (and so
// knows each folder's device before opening it) or only the names that match (and looks at the
// folder once it is open).
TEST(MetadataQueryWalk, ParallelWalkFindsExactlyWhatASerialWalkFinds) {
    const std::string root = makeDir(test::tempHome() + "/walk");
    for (int i = 0; i < 300; ++i) writeText(root + "/wide/w" + std::to_string(i) + "/f.txt");
    std::string deep = root + "/deep";
    for (int i = 0; i < 40; ++i) {
        deep += "/d" + std::to_string(i);
        writeText(deep + "/f" + std::to_string(i));
    }
    std::function<void(const std::string&, int)> bushy = [&](const std::string& dir, int depth) {
        writeText(dir + "/leaf");
        if (depth == 0) return;
        bushy(dir + "/a", depth - 1);
        bushy(dir + "/b", depth - 1);
    };
    bushy(root + "/bushy", 9);
    writeText(root + "/.hidden/inside-f.txt");
    writeText(root + "/wide/.f-dot");
    ASSERT_EQ(::symlink((root + "/wide").c_str(), (root + "/link").c_str()), 0);

    struct Case {
        const char* name;
        unsigned threads;
        bool fewDescriptors;
    };
    const Case cases[] = {{"1 thread", 1, false}, {"3 threads", 3, false}, {"8 threads", 8, false},
                          {"8 threads, few descriptors", 8, true}};
    for (const std::string text : {"", "f"}) {
        const auto expected = reference(root, text);
        ASSERT_GT(expected.size(), 1000u);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", name contains \"" + text + "\"");
            struct rlimit saved {};
            ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
            if (c.fewDescriptors) {
                // Room for what is open now and a few dozen more, of which the walk keeps a quarter.
                struct rlimit low = saved;
                low.rlim_cur = openDescriptors() + 48;
                ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
            }
            ASSERT_EQ(descriptorsUnder(root), std::vector<std::string>{});
            const auto found = runQuery(MetadataPredicate::nameContains(text), root, c.threads);
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
            EXPECT_EQ(found, expected);
            EXPECT_EQ(descriptorsUnder(root), std::vector<std::string>{}) << "the walk left folders open";
        }
    }
}

// Nothing on a file system mounted below the scope is found, whether the query reads every
// entry's dates (and so learns the device before it opens the folder) or only matches names (and
// looks at the folder once it is open).
TEST(MetadataQueryWalk, MountPointsBelowTheScopeAreNotCrossed) {
    const std::string root = makeDir(test::tempHome() + "/mounted");
    writeText(root + "/x-outside.txt");
    const std::string mnt = makeDir(root + "/mnt");  // a name the name query does not match
    if (::geteuid() != 0 || ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "needs to mount a tmpfs (root)";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mnt};
    writeText(mnt + "/x-inside.txt");
    writeText(mnt + "/sub/x-deeper.txt");

    ScopedManualClock clock;
    clock.clock().setNow(wholeSecondNow());
    for (const auto& predicate : {MetadataPredicate::dateWithinDays(MetadataAttribute::fsContentChangeDate, 1),
                                  MetadataPredicate::nameContains("x-")}) {
        SCOPED_TRACE(predicate.description());
        EXPECT_EQ(runQuery(predicate, root), std::set<std::string>{root + "/x-outside.txt"});
    }
}

// Items that pass a date test carry their extended attributes as they were during the walk, read
// relative to the open folder: short and long values (past the first read's buffer), both
// attributes, one or none.
TEST(MetadataQueryWalk, DateHitsCarryTheExtendedAttributesReadDuringTheWalk) {
    const std::string root = makeDir(test::tempHome() + "/xattrs");
    const std::string both = writeText(root + "/sub/both.pdf");
    const std::string origin = "https://example.org/both.pdf", referrer = "https://example.org/";
    if (::lsetxattr(both.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    ASSERT_EQ(::lsetxattr(both.c_str(), "user.xdg.referrer.url", referrer.data(), referrer.size(), 0), 0);
    const std::string longer = writeText(root + "/long.txt");
    const std::string longUrl = "https://example.org/" + std::string(3000, 'q');
    ASSERT_EQ(::lsetxattr(longer.c_str(), "user.xdg.origin.url", longUrl.data(), longUrl.size(), 0), 0);
    const std::string plain = writeText(root + "/sub/plain.txt");

    ScopedManualClock clock;
    clock.clock().setNow(wholeSecondNow());
    auto query = MetadataQuery::create(MetadataPredicate::dateWithinDays(MetadataAttribute::fsContentChangeDate, 1));
    query->setSearchScope({root});
    std::atomic<bool> done{false};
    query->observeFinish([&done] { done = true; });
    ASSERT_TRUE(query->execute());
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    // Taken away after the walk: what the items tell is what the walk read.
    for (const auto& p : {both, longer}) ::lremovexattr(p.c_str(), "user.xdg.origin.url");

    std::map<std::string, std::vector<std::string>> whereFroms;
    for (const auto& item : query->results())
        if (!item->isDirectory()) whereFroms[item->path()] = item->whereFroms();
    const std::map<std::string, std::vector<std::string>> expected{
        {both, {origin, referrer}}, {longer, {longUrl}}, {plain, {}}};
    EXPECT_EQ(whereFroms, expected);
    for (const auto& item : query->results()) {
        if (item->path() == both) {
            EXPECT_TRUE(item->downloadedDate());
        } else if (item->path() == plain) {
            EXPECT_FALSE(item->downloadedDate());
        }
    }
}
