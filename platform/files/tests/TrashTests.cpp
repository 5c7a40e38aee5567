// The freedesktop trash: home trash with information files, taken names, a second file system's
// own trash, and items that cannot go (nothing deleted, nothing left half-done).

#include "platform/files/Trash.h"

#include "platform/core/FileOps.h"
#include "platform/core/PlatformPaths.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(FreedesktopTrash, HomeItemsGoWithTheirInformationAndTakenNamesAreKept) {
    const std::string home = platform::test::tempHome();
    const std::string a = platform::test::writeFile("docs/report 1.txt", "first");
    auto first = platform::Trash::trashItem(a);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_FALSE(exists(a));
    const std::string trash = platform::PlatformPaths::trash();
    EXPECT_EQ(first.value(), trash + "/files/report 1.txt");
    const std::string info = platform::test::readFile(trash + "/info/report 1.txt.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + home + "/docs/report%201.txt\nDeletionDate=", 0), 0u) << info;

    // The same name again: a second name, the first item untouched.
    platform::test::writeFile("docs/report 1.txt", "second");
    auto second = platform::Trash::trashItem(a);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.value(), trash + "/files/report 1.2.txt");
    EXPECT_EQ(platform::test::readFile(first.value()), "first");
    EXPECT_EQ(platform::test::readFile(second.value()), "second");

    // A folder goes whole; a link goes itself, its target stays.
    platform::test::writeFile("box/inner.txt", "x");
    ASSERT_EQ(::symlink((home + "/box").c_str(), (home + "/link").c_str()), 0);
    auto result = platform::Trash::trashItems({home + "/link", home + "/box", home + "/missing"});
    ASSERT_EQ(result.trashed.size(), 2u);
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].first, home + "/missing");
    EXPECT_TRUE(exists(trash + "/files/box/inner.txt"));
    EXPECT_FALSE(exists(trash + "/info/missing.trashinfo"));
}

TEST(FreedesktopTrash, AnotherFileSystemUsesItsOwnTrash) {
    // /dev/shm is a tmpfs of its own on Linux; skip where it is not (or is the home's).
    struct stat shm {}, home {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(platform::test::tempHome().c_str(), &home) != 0 || shm.st_dev == home.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    char pattern[] = "/dev/shm/lumbra-trash-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string file = platform::test::writeFile(dir + "/a.txt", "x");
    auto trashed = platform::Trash::trashItem(file);
    ASSERT_TRUE(trashed) << trashed.error().message();
    const std::string own = "/dev/shm/.Trash-" + std::to_string(::getuid());
    EXPECT_EQ(trashed.value().rfind(own + "/files/a", 0), 0u) << trashed.value();
    EXPECT_FALSE(exists(file));
    const std::string name = trashed.value().substr(trashed.value().find_last_of('/') + 1);
    EXPECT_NE(platform::test::readFile(own + "/info/" + name + ".trashinfo").find("\nPath=" + dir.substr(9) + "/a.txt\n"),
              std::string::npos)
        << "relative to the file system's top";
    (void)platform::FileOps::removeItem(own + "/info/" + name + ".trashinfo");
    (void)platform::FileOps::removeItem(trashed.value());
    (void)platform::FileOps::removeItem(dir);
}
