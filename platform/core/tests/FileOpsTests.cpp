#include "platform/core/FileOps.h"
#include "platform/core/FileQt.h"

#include "platform/core/Clock.h"
#include "platform/testsupport/BadFiles.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>

namespace fs = std::filesystem;
using namespace platform;
using platform::test::namesIn;
using platform::test::readFile;
using platform::test::tempHome;
using platform::test::writeFile;

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Makes a folder unwritable: by its mode for a normal user; root passes mode checks, so for
// root the folder is marked immutable (ext4, xfs, btrfs) instead.
class FolderLock {
public:
    explicit FolderLock(std::string path) : path_(std::move(path)) {
        if (::geteuid() != 0) {
            locked_ = ::chmod(path_.c_str(), 0500) == 0;
            return;
        }
        int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            int immutable = flags | FS_IMMUTABLE_FL;
            immutable_ = locked_ = ::ioctl(fd, FS_IOC_SETFLAGS, &immutable) == 0;
        }
        ::close(fd);
    }
    ~FolderLock() { unlock(); }
    bool locked() const { return locked_; }
    void unlock() {
        if (!locked_) return;
        locked_ = false;
        if (!immutable_) {
            ::chmod(path_.c_str(), 0700);
            return;
        }
        int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    }

private:
    std::string path_;
    bool locked_ = false;
    bool immutable_ = false;
};

}  // namespace

TEST(FileOpsTests, AtomicWriteCreatesPrivateFileInPrivateFolder) {
    const std::string folder = tempHome() + "/.config/com.qendro.Lumbra/sub";
    const std::string path = folder + "/defaults.json";
    ASSERT_TRUE(FileOps::writeFileAtomically(path, std::string_view("{\"a\":1}")));
    EXPECT_EQ(readFile(path), "{\"a\":1}");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(tempHome() + "/.config/com.qendro.Lumbra"), 0700u);

    // Replacing keeps no temporary file behind, and binary content (NUL bytes) round-trips.
    const std::string binary("x\0y\xff", 4);
    ASSERT_TRUE(FileOps::writeFileAtomically(path, Data::fromString(binary), 0640));
    EXPECT_EQ(FileOps::readFile(path).value(), binary);
    EXPECT_EQ(FileOps::readData(path).value(), Data::fromString(binary));
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"defaults.json"});

    // An existing folder keeps its own mode.
    fs::create_directories(tempHome() + "/open");
    fs::permissions(tempHome() + "/open", fs::perms(0755));
    ASSERT_TRUE(FileOps::writeFileAtomically(tempHome() + "/open/f", std::string_view("x")));
    EXPECT_EQ(modeOf(tempHome() + "/open"), 0755u);
}

TEST(FileOpsTests, FailedAtomicWriteLeavesTheOriginalUntouched) {
    // The target is a folder: the rename fails after the temporary file was written.
    const std::string folderTarget = tempHome() + "/data/target";
    fs::create_directories(folderTarget);
    auto r = FileOps::writeFileAtomically(folderTarget, std::string_view("new"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().domain(), ErrorDomain::posix);
    EXPECT_TRUE(fs::is_directory(folderTarget));
    EXPECT_EQ(namesIn(tempHome() + "/data"), std::vector<std::string>{"target"});

    // The folder's parent is a file: nothing can be created.
    writeFile("plain", "keep");
    auto blocked = FileOps::writeFileAtomically(tempHome() + "/plain/x.json", std::string_view("new"));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().code(), EEXIST);
    EXPECT_EQ(readFile(tempHome() + "/plain"), "keep");

    // A write that fails half-way (the file-size limit stops it after 4 bytes): no partial file.
    const std::string store = writeFile("store/store.json", "original");
    {
        struct sigaction ignore {}, previousAction {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previousAction);
        struct rlimit previousLimit {};
        ::getrlimit(RLIMIT_FSIZE, &previousLimit);
        struct rlimit small = previousLimit;
        small.rlim_cur = 4;
        ::setrlimit(RLIMIT_FSIZE, &small);
        auto cut = FileOps::writeFileAtomically(store, std::string_view("a replacement longer than four bytes"));
        ::setrlimit(RLIMIT_FSIZE, &previousLimit);
        ::sigaction(SIGXFSZ, &previousAction, nullptr);
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.error().code(), EFBIG);
    }
    EXPECT_EQ(readFile(store), "original");
    EXPECT_EQ(namesIn(tempHome() + "/store"), std::vector<std::string>{"store.json"});

    // A folder nobody may write to.
    const std::string locked = tempHome() + "/locked";
    const std::string path = writeFile("locked/store.json", "original");
    FolderLock lock(locked);
    if (!lock.locked()) GTEST_SKIP() << "cannot make a folder unwritable here";
    auto denied = FileOps::writeFileAtomically(path, std::string_view("replacement that must not appear"));
    lock.unlock();
    ASSERT_FALSE(denied);
    EXPECT_TRUE(denied.error().code() == EACCES || denied.error().code() == EPERM) << denied.error().description();
    EXPECT_EQ(denied.error().userInfoValue(ErrorKey::filePath), path);
    EXPECT_EQ(readFile(path), "original");
    EXPECT_EQ(namesIn(locked), std::vector<std::string>{"store.json"});
}

TEST(FileOpsTests, ReadAndRemoveTellMissingFromOtherFailures) {
    auto missing = FileOps::readFile(tempHome() + "/none");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(FileOps::isNoSuchFile(missing.error()));

    auto folder = FileOps::readFile(tempHome());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code(), EISDIR);
    EXPECT_FALSE(FileOps::isNoSuchFile(folder.error()));

    writeFile("tree/a/b/c.txt", "c");
    fs::create_symlink(tempHome() + "/keep", tempHome() + "/tree/link");
    writeFile("keep/k.txt", "k");
    ASSERT_TRUE(FileOps::removeItem(tempHome() + "/tree"));
    EXPECT_FALSE(fs::exists(tempHome() + "/tree"));
    EXPECT_EQ(readFile(tempHome() + "/keep/k.txt"), "k");  // the link was removed, not followed

    auto again = FileOps::removeItem(tempHome() + "/tree");
    ASSERT_FALSE(again);
    EXPECT_TRUE(FileOps::isNoSuchFile(again.error()));
}

TEST(FileOpsTests, CreateDirectories) {
    const std::string deep = tempHome() + "/x/y/z/";
    ASSERT_TRUE(FileOps::createDirectories(deep, 0750));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(FileOps::createDirectories(deep));  // existing: fine
    writeFile("file", "f");
    auto onFile = FileOps::createDirectories(tempHome() + "/file");
    ASSERT_FALSE(onFile);
    EXPECT_EQ(onFile.error().code(), EEXIST);
    auto through = FileOps::createDirectories(tempHome() + "/file/sub");
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error().code(), ENOTDIR);
}

TEST(FileOpsTests, MoveNoReplaceRefusesAnExistingTarget) {
    using Move = Result<void> (*)(const std::string&, const std::string&);
    const std::pair<const char*, Move> variants[] = {
        {"renameat2", &FileOps::moveNoReplace},
        {"fallback", &FileOps::detail::moveNoReplaceWithoutRenameat2},
    };
    for (const auto& [label, move] : variants) {
        SCOPED_TRACE(label);
        const std::string dir = tempHome() + "/" + label;
        const std::string a = writeFile(dir + "/a.txt", "A");
        const std::string b = writeFile(dir + "/b.txt", "B");
        auto refused = move(a, b);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code(), EEXIST);
        EXPECT_EQ(readFile(a), "A");
        EXPECT_EQ(readFile(b), "B");

        ASSERT_TRUE(move(a, dir + "/c.txt"));
        EXPECT_FALSE(fs::exists(a));
        EXPECT_EQ(readFile(dir + "/c.txt"), "A");

        // Folders move too, and refuse an existing folder.
        fs::create_directories(dir + "/d1/inner");
        fs::create_directories(dir + "/d2");
        EXPECT_EQ(move(dir + "/d1", dir + "/d2").error().code(), EEXIST);
        ASSERT_TRUE(move(dir + "/d1", dir + "/d3"));
        EXPECT_TRUE(fs::is_directory(dir + "/d3/inner"));

        auto gone = move(dir + "/missing", dir + "/other");
        ASSERT_FALSE(gone);
        EXPECT_TRUE(FileOps::isNoSuchFile(gone.error()));
    }
}

TEST(FileOpsTests, AttributesAndIdentity) {
    const std::string path = writeFile("file.bin", "12345");
    ::chmod(path.c_str(), 0640);
    auto attrs = FileOps::attributes(path);
    ASSERT_TRUE(attrs);
    const auto& a = attrs.value();
    EXPECT_EQ(a.size, 5u);
    EXPECT_TRUE(a.isRegularFile());
    EXPECT_EQ(a.mode, 0640u);
    EXPECT_EQ(a.uid, ::getuid());
    EXPECT_EQ(a.linkCount, 1u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(a.inode, st.st_ino);
    EXPECT_EQ(a.device, st.st_dev);
    EXPECT_NEAR(a.modificationDate.timeIntervalSince1970(), st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1e9, 1e-6);
    // Birth time where the file system keeps one (ext4, btrfs, xfs, tmpfs); never after mtime.
    if (a.creationDate) {
        EXPECT_LE(*a.creationDate, a.modificationDate);
        EXPECT_EQ(a.identity.size(), 28u);
    } else {
        EXPECT_EQ(a.identity.size(), 16u);
    }

    // The identity follows the file through a rename and differs between files.
    EXPECT_EQ(FileOps::fileIdentity(path).value(), a.identity);
    ASSERT_TRUE(FileOps::moveNoReplace(path, tempHome() + "/renamed.bin"));
    EXPECT_EQ(FileOps::fileIdentity(tempHome() + "/renamed.bin").value(), a.identity);
    EXPECT_NE(FileOps::fileIdentity(writeFile("other", "x")).value(), a.identity);

    // Links: followed unless told otherwise.
    fs::create_symlink(tempHome() + "/renamed.bin", tempHome() + "/link");
    EXPECT_TRUE(FileOps::attributes(tempHome() + "/link").value().isRegularFile());
    EXPECT_TRUE(FileOps::attributes(tempHome() + "/link", FileOps::FollowLinks::no).value().isSymbolicLink());
    EXPECT_TRUE(FileOps::attributes(tempHome()).value().isDirectory());

    auto missing = FileOps::attributes(tempHome() + "/none");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(FileOps::isNoSuchFile(missing.error()));
}

TEST(FileOpsTests, ExtendedAttributesRoundTrip) {
    const std::string path = writeFile("download.zip", "zip");
    const std::string name = "user.xdg.origin.url";
    if (::setxattr(path.c_str(), "user.lumbra.probe", "1", 1, 0) != 0 && (errno == ENOTSUP || errno == EPERM))
        GTEST_SKIP() << "the file system has no user extended attributes";

    EXPECT_EQ(FileOps::readXattr(path, name).value(), std::nullopt);
    ASSERT_TRUE(FileOps::writeXattr(path, name, "https://example.org/a.zip"));
    EXPECT_EQ(FileOps::readXattr(path, name).value(), "https://example.org/a.zip");

    const std::string binary("\0\x01\xfe", 3);
    ASSERT_TRUE(FileOps::writeXattr(path, name, binary));
    EXPECT_EQ(FileOps::readXattr(path, name).value(), binary);
    ASSERT_TRUE(FileOps::writeXattr(path, name, ""));
    EXPECT_EQ(FileOps::readXattr(path, name).value(), "");

    ASSERT_TRUE(FileOps::removeXattr(path, name));
    EXPECT_EQ(FileOps::readXattr(path, name).value(), std::nullopt);
    EXPECT_TRUE(FileOps::removeXattr(path, name));  // already absent: fine

    auto onMissing = FileOps::readXattr(tempHome() + "/none", name);
    ASSERT_FALSE(onMissing);
    EXPECT_TRUE(FileOps::isNoSuchFile(onMissing.error()));
    EXPECT_FALSE(FileOps::writeXattr(tempHome() + "/none", name, "x"));
}

TEST(FileOpsTests, MoveAsideCorruptKeepsEveryCopy) {
    ScopedManualClock clock(Date::fromTimeIntervalSince1970(1700000000.75));  // 2023-11-14 22:13:20 UTC
    const std::string path = writeFile("store/FileActivityStore.json", "{broken");
    auto first = FileOps::moveAsideCorrupt(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.value(), path + ".corrupt-20231114-221320");
    EXPECT_EQ(readFile(first.value()), "{broken");
    EXPECT_FALSE(fs::exists(path));

    // Same second again: a new name, nothing replaced.
    writeFile(path, "{broken again");
    auto second = FileOps::moveAsideCorrupt(path);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.value(), path + ".corrupt-20231114-221320-2");
    EXPECT_EQ(readFile(first.value()), "{broken");
    EXPECT_EQ(readFile(second.value()), "{broken again");

    auto missing = FileOps::moveAsideCorrupt(path);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(FileOps::isNoSuchFile(missing.error()));
}

namespace {

TEST(FileOpsTests, AtomicWritesReplaceTheTargetOfASymbolicLink) {
    struct Case {
        const char* name;
        std::string linkTo;     // what the link at "settings/file.json" points to
        std::string target;     // the file that must receive the bytes
    };
    const std::string home = tempHome();
    const std::vector<Case> cases = {
        {"relative", "../dotfiles/a.json", home + "/dotfiles/a.json"},
        {"absolute", home + "/dotfiles/b.json", home + "/dotfiles/b.json"},
        {"dangling (the target is made)", "../dotfiles/new/c.json", home + "/dotfiles/new/c.json"},
        {"a link to a link", "../dotfiles/link-to-d.json", home + "/dotfiles/d.json"},
    };
    writeFile("dotfiles/a.json", "old");
    writeFile("dotfiles/b.json", "old");
    writeFile("dotfiles/d.json", "old");
    fs::create_symlink("d.json", home + "/dotfiles/link-to-d.json");
    fs::create_directories(home + "/settings");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = home + "/settings/file.json";
        fs::remove(link);
        fs::create_symlink(c.linkTo, link);
        ASSERT_TRUE(FileOps::writeFileAtomically(link, std::string_view("new")).isSuccess());
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), c.linkTo);
        EXPECT_EQ(readFile(c.target), "new");
        EXPECT_EQ(readFile(link), "new");
        // The temporary file went into the target's folder and is gone.
        for (const auto& name : namesIn(fs::path(c.target).parent_path())) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
    EXPECT_TRUE(fs::is_symlink(home + "/dotfiles/link-to-d.json"));

    // A damaged file kept aside through its link: the target moves, the link stays for the next write.
    const std::string link = home + "/settings/file.json";
    auto aside = FileOps::moveAsideCorrupt(link);
    ASSERT_TRUE(aside.isSuccess());
    EXPECT_TRUE(fs::equivalent(fs::path(aside.value()).parent_path(), home + "/dotfiles"));
    EXPECT_TRUE(fs::is_symlink(link));

    // A loop of links fails and writes nothing.
    fs::create_symlink("loop-b", home + "/settings/loop-a");
    fs::create_symlink("loop-a", home + "/settings/loop-b");
    auto looped = FileOps::writeFileAtomically(home + "/settings/loop-a", std::string_view("x"));
    ASSERT_TRUE(looped.isFailure());
    EXPECT_TRUE(looped.error().is(ErrorDomain::posix, ELOOP));
}

TEST(FileOpsTests, ALimitedReadRefusesALargerFileBeforeReadingIt) {
    const std::string path = writeFile("big.bin", std::string(1000, 'x'));
    EXPECT_EQ(FileOps::readFile(path, 1000).value(), std::string(1000, 'x'));
    auto refused = FileOps::readData(path, 999);
    ASSERT_TRUE(refused.isFailure());
    EXPECT_TRUE(refused.error().is(ErrorDomain::posix, EFBIG));
    // A sparse file of 20 MB is refused without 20 MB being read (or allocated).
    const std::string sparse = tempHome() + "/sparse.bin";
    fs::resize_file(writeFile("sparse.bin", ""), 20u << 20);
    auto large = FileOps::readFile(sparse, 8u << 20);
    ASSERT_TRUE(large.isFailure());
    EXPECT_TRUE(large.error().is(ErrorDomain::posix, EFBIG));
}

// A file that other programs put down is read only when it is, once opened, a regular file within
// the bound, and nothing at its name makes the read wait: a FIFO without a writer (which held the
// open for good), a link to /dev/zero (which read without end), a file past the bound, a folder
// and a dangling link each fail at once, with the reason, through the byte reader and Qt's.
TEST(FileOpsTests, OnlyRegularFilesAreReadAndNothingAtTheNameMakesTheReadWait) {
    using platform::test::BadFile;
    const std::string folder = tempHome() + "/outside";
    const std::string plain = writeFile("outside/plain.txt", "plain");
    fs::create_symlink(plain, folder + "/linked.txt");
    struct Case {
        std::string what;
        std::string path;
        int error;  // 0: read
    };
    std::vector<Case> cases = {{"a regular file", plain, 0}, {"a link to one", folder + "/linked.txt", 0}};
    std::vector<std::string> fifos;
    for (BadFile bad : platform::test::allBadFiles) {
        const std::string path = folder + "/bad-" + std::to_string(static_cast<int>(bad));
        platform::test::makeBadFile(path, bad);
        if (bad == BadFile::fifo) fifos.push_back(path);
        const int error = bad == BadFile::huge ? EFBIG : bad == BadFile::folder ? EISDIR
                          : bad == BadFile::danglingLink ? ENOENT : EINVAL;
        cases.push_back({platform::test::nameOf(bad), path, error});
    }
    fs::create_symlink(fifos.front(), folder + "/fifo-link");
    cases.push_back({"a link to a FIFO", folder + "/fifo-link", EINVAL});

    platform::test::FifoWatchdog watchdog(fifos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = FileOps::readFile(c.path, 1u << 20);
        ASSERT_EQ(bytes.isSuccess(), c.error == 0) << (bytes ? "read" : bytes.error().description());
        if (bytes) EXPECT_EQ(bytes.value(), "plain");
        else EXPECT_TRUE(bytes.error().is(ErrorDomain::posix, c.error)) << bytes.error().description();
        if (c.error == EFBIG) continue;  // Qt's readers bound what they read themselves
        QFile file;
        errno = 0;
        EXPECT_EQ(platform::openForReading(file, c.path), c.error == 0);
        if (c.error) {
            EXPECT_EQ(errno, c.error);
        }
    }
    watchdog.stop();
    EXPECT_FALSE(watchdog.hung()) << watchdog.blockedOn();
}

// The writers' temporary files: made exclusively under a fresh random name of the pattern the
// clean-up after a crash looks for, private, and refused for a template without its random part.
TEST(FileOpsTests, UniqueFilesGetFreshRandomNamesOfTheWritersPattern) {
    const std::string target = tempHome() + "/store/store.json";
    fs::create_directories(tempHome() + "/store");
    const std::string pattern = tempHome() + "/store/.store.json.tmp-XXXXXX";
    std::vector<std::string> made;
    for (int i = 0; i < 3; ++i) {
        std::string name = pattern;
        auto fd = FileOps::createUniqueFile(name);
        ASSERT_TRUE(fd.isSuccess()) << fd.error().message();
        EXPECT_EQ(::write(fd.value(), "x", 1), 1);
        EXPECT_NE(::fcntl(fd.value(), F_GETFD) & FD_CLOEXEC, 0);
        ::close(fd.value());
        EXPECT_EQ(name.substr(0, pattern.size() - 6), pattern.substr(0, pattern.size() - 6));
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", pattern.size() - 6),
                  std::string::npos)
            << name;
        EXPECT_EQ(modeOf(name) & 0077, 0u) << name;
        EXPECT_EQ(std::count(made.begin(), made.end(), name), 0) << "a fresh name each time: " << name;
        made.push_back(name);
    }
    // Every one is a temporary file of the store's writer, which the clean-up after a crash removes.
    EXPECT_EQ(FileOps::removeStaleTemporaries(target, -1), made.size());
    EXPECT_EQ(namesIn(tempHome() + "/store"), std::vector<std::string>{});

    struct Case {
        std::string pattern;
        int code;
    };
    const Case refused[] = {
        {tempHome() + "/store/no-random-part", EINVAL},
        {tempHome() + "/store/short-XXXX", EINVAL},
        {tempHome() + "/missing/.f.tmp-XXXXXX", ENOENT},
    };
    for (const Case& c : refused) {
        std::string name = c.pattern;
        auto fd = FileOps::createUniqueFile(name);
        ASSERT_TRUE(fd.isFailure()) << c.pattern;
        EXPECT_TRUE(fd.error().is(ErrorDomain::posix, c.code)) << c.pattern << ": " << fd.error().message();
    }
    EXPECT_EQ(namesIn(tempHome() + "/store"), std::vector<std::string>{});
}

}  // namespace

// A file opened for Qt's readers holds its descriptor exactly while it is open: closed by close()
// and by the file's destruction, each opening's once, so a file opened again does not close a
// number that by then belongs to another file.
TEST(FileOpsTests, AFileOpenedForQtClosesItsDescriptorWithItself) {
    const std::string path = platform::test::writeFile("qt-reader/a.txt", "abc");
    const auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    int first = -1;
    {
        QFile file;
        ASSERT_TRUE(platform::openForReading(file, path));
        first = file.handle();
        EXPECT_EQ(file.readAll(), QByteArray("abc"));
        file.close();
        EXPECT_FALSE(isOpen(first)) << "close() closes the descriptor";

        const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // takes the first's number
        ASSERT_EQ(other, first);
        ASSERT_TRUE(platform::openForReading(file, path));
        const int second = file.handle();
        file.close();
        EXPECT_FALSE(isOpen(second));
        EXPECT_TRUE(isOpen(other)) << "the second close left the first opening's number, now another file's, alone";
        ::close(other);
        ASSERT_TRUE(platform::openForReading(file, path));
        first = file.handle();
    }
    EXPECT_FALSE(isOpen(first)) << "the file's destruction closes the descriptor";
}
