/*
 * Tests file and URL helpers against the real file system: existence checks, whole-file reads and
 * writes, appending, moving, copying, removing, listings, temporary folders and mail links. Each
 * test builds its items under a temporary home, calls a helper and then looks at the disk through
 * other means. A recurring rule is that an operation which fails leaves existing files as they
 * were and no partial copies behind. The helper classes at the top change outside state, a
 * folder's protection or TMPDIR, and undo it in their destructors.
 */
#include "Divodizara/core/URLHelpers.h"

#include "Divodizara/core/Errors.h"
#include "platform/core/UUID.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

namespace fs = std::filesystem;
using namespace divodizara;
using platform::URL;
using platform::test::namesIn;
using platform::test::readFile;
using platform::test::tempHome;
using platform::test::writeFile;

namespace {

URL fileURL(const std::string& relative, bool isDirectory = false) {
    return URL::fileURLWithPath(tempHome() + "/" + relative, isDirectory);
}

std::string pathOf(const std::string& relative) { return tempHome() + "/" + relative; }

// lstat describes a link itself and not its target. The mask keeps the permission bits with
// setuid, setgid and sticky, and drops the file type. If lstat fails, the failure is recorded and
// the zeroed struct gives mode 0.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Paths of the URLs relative to the temporary home.
std::vector<std::string> relative(const std::vector<URL>& urls) {
    std::vector<std::string> out;
    // Cuts the home and the slash after it: with a home of "/t", "/t/tree/a.txt" loses 3
    // characters and becomes "tree/a.txt". Each URL must lie below the home, as substr throws when
    // the start is past the end.
    for (const auto& url : urls) out.push_back(url.path().substr(tempHome().size() + 1));
    return out;
}

// Makes a folder refuse changes to its entries: by its mode for a normal user; root passes mode
// checks, so for root the folder is marked immutable (ext4, xfs, btrfs, tmpfs) instead.
class FolderLock {
public:
    explicit FolderLock(std::string path) : path_(std::move(path)) {
        if (::geteuid() != 0) {
            // 0500 leaves the owner reading and searching but not writing, and it is the write
            // right on a folder that allows entries to be added or removed.
            locked_ = ::chmod(path_.c_str(), 0500) == 0;
            return;
        }
        // Both flags take the same result, so if the file system refuses, neither is set and the
        // destructor changes nothing.
        immutable_ = locked_ = setImmutable(true);
    }
    // The lock has to be lifted, or the folder's contents could not be deleted when the temporary
    // home is cleared. The mode is set to 0700, not to whatever it was before.
    ~FolderLock() {
        if (!locked_) return;
        if (immutable_)
            setImmutable(false);
        else
            ::chmod(path_.c_str(), 0700);
    }
    bool locked() const { return locked_; }

private:
    bool setImmutable(bool on) {
        int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            // Only the one bit is changed in the flags just read, since the call that sets them
            // writes the whole set.
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::string path_;
    bool locked_ = false;
    // Tells the destructor which of the two locks to undo; it is true only together with locked_.
    bool immutable_ = false;
};

// Points TMPDIR into the test's home for the test's lifetime.
class ScopedTmpDir {
public:
    ScopedTmpDir() {
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // once setenv has changed the variable.
        if (const char* old = std::getenv("TMPDIR")) previous_ = old;
        path_ = pathOf("tmp");
        fs::create_directories(path_);
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~ScopedTmpDir() {
        if (previous_)
            ::setenv("TMPDIR", previous_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    const std::string& path() const { return path_; }

private:
    // Empty when TMPDIR was not set at all. That differs from an empty value, so the destructor
    // unsets the variable in this case.
    std::optional<std::string> previous_;
    std::string path_;
};

}  // namespace

TEST(URLHelpersTests, ExistenceAndKindTests) {
    fs::create_directories(pathOf("empty"));
    // The relative name is taken from the temporary home, and the missing folder hiddenOnly is
    // made along with the file.
    writeFile("hiddenOnly/.h", "x");
    writeFile("file.txt", "x");
    fs::create_symlink(pathOf("empty"), pathOf("linkToFolder"));
    fs::create_symlink(pathOf("nowhere"), pathOf("brokenLink"));

    struct Case {
        const char* path;
        bool exists, isDirectory, isFileExists, isEmptyDirectory;
    };
    // isEmptyDirectory is also true for a plain file and for a missing item, so a true answer does
    // not prove that a folder is there. A hidden file counts as content. Links are followed: one
    // to a folder counts as that folder, and a broken one does not exist.
    for (const auto& c : std::vector<Case>{{"empty", true, true, false, true},
                                           {"hiddenOnly", true, true, false, false},
                                           {"file.txt", true, false, true, true},
                                           {"missing", false, false, false, true},
                                           {"linkToFolder", true, true, false, true},
                                           {"brokenLink", false, false, false, true}}) {
        SCOPED_TRACE(c.path);
        const URL url = fileURL(c.path);
        EXPECT_EQ(exists(url), c.exists);
        EXPECT_EQ(isDirectory(url), c.isDirectory);
        EXPECT_EQ(isDirExist(url), c.isDirectory);
        EXPECT_EQ(isFileExists(url), c.isFileExists);
        EXPECT_EQ(isEmptyDirectory(url), c.isEmptyDirectory);
        EXPECT_EQ(isDirContainsFiles(url), !c.isEmptyDirectory);
    }
    EXPECT_FALSE(exists(*URL::fromString("https://example.com/")));
}

TEST(URLHelpersTests, WritingAndReadingWholeFiles) {
    const URL url = fileURL("notes.txt");
    ASSERT_TRUE(write(url, std::string_view("héllo")));
    EXPECT_EQ(readToString(url).value(), "héllo");
    EXPECT_EQ(readToData(url).value(), platform::Data::fromString("héllo"));

    // Replacing keeps the file's permissions and leaves no temporary file behind.
    ASSERT_EQ(::chmod(url.path().c_str(), 0640), 0);
    EXPECT_EQ(write(url, std::string_view("second")).value(), url);
    EXPECT_EQ(readFile(url.path()), "second");
    // 0640 is not what a new file normally gets, so a replacement that did not take over the old
    // mode would show here.
    EXPECT_EQ(modeOf(url.path()), 0640u);
    for (const auto& name : namesIn(tempHome())) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;

    EXPECT_EQ(write(url, platform::Data::fromString("bytes")).value(), url);
    EXPECT_EQ(readFile(url.path()), "bytes");

    // Neither write makes a missing folder; neither read finds a missing file.
    auto noFolder = write(fileURL("missing/x.txt"), std::string_view("x"));
    ASSERT_TRUE(noFolder.isFailure());
    // A missing place is reported differently by direction: fileNoSuchFile when writing,
    // fileReadNoSuchFile when reading.
    EXPECT_EQ(noFolder.error().code(), platform::CocoaError::fileNoSuchFile);
    EXPECT_TRUE(write(fileURL("missing/y.txt"), platform::Data::fromString("y")).isFailure());
    EXPECT_FALSE(fs::exists(pathOf("missing")));
    auto missing = readToData(fileURL("absent"));
    ASSERT_TRUE(missing.isFailure());
    EXPECT_EQ(missing.error().code(), platform::CocoaError::fileReadNoSuchFile);
    EXPECT_TRUE(fileHande(fileURL("absent")).isFailure());
    EXPECT_TRUE(write(*URL::fromString("https://example.com/x"), std::string_view("x")).isFailure());
}

TEST(URLHelpersTests, ReadToStringDetectsTheEncoding) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> text;
    };
    // The explicit lengths keep the zero bytes in the UTF-16 cases. D83D and DE00 together make
    // one character, U+1F600. In the unpaired case the bytes 00 D8 read little-endian as D800, the
    // first half of a pair with nothing after it. An empty file is a valid empty text, not a
    // failure.
    const std::vector<Case> cases = {
        {"plain UTF-8", "caf\xC3\xA9", "café"},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBFok", "ok"},
        {"UTF-16 little-endian", std::string("\xFF\xFEh\0\xE9\0", 6), "hé"},
        {"UTF-16 big-endian with a surrogate pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "😀"},
        {"unpaired surrogate", std::string("\xFF\xFE\x00\xD8", 4), std::nullopt},
        {"not UTF-8", "\xC3\x28", std::nullopt},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeFile("enc.txt", c.bytes);
        auto text = readToString(URL::fileURLWithPath(path));
        if (c.text) {
            ASSERT_TRUE(text.isSuccess());
            EXPECT_EQ(text.value(), *c.text);
        } else {
            // Broken UTF-16 and broken UTF-8 fail with the same code, so the code does not say
            // which encoding was tried.
            ASSERT_TRUE(text.isFailure());
            EXPECT_EQ(text.error().code(), 264);
        }
    }
}

TEST(URLHelpersTests, AppendAddsToAnExistingFileOnly) {
    auto missing = append(fileURL("log.txt"), "line");
    EXPECT_TRUE(missing.isFailure());
    EXPECT_FALSE(fs::exists(pathOf("log.txt"))) << "append never creates the file";

    writeFile("log.txt", "first\n");
    // No line feed is added here; the text carries its own. An empty text is accepted and changes
    // nothing.
    ASSERT_TRUE(append(fileURL("log.txt"), "ünïcode\n"));
    ASSERT_TRUE(append(fileURL("log.txt"), ""));
    EXPECT_EQ(readFile(pathOf("log.txt")), "first\nünïcode\n");

    // FF never occurs in UTF-8, so the text is refused and the file keeps its bytes.
    auto invalid = append(fileURL("log.txt"), "\xFF");
    ASSERT_TRUE(invalid.isFailure());
    EXPECT_EQ(invalid.error().domain(), wtfErrorDomain);
    EXPECT_EQ(readFile(pathOf("log.txt")), "first\nünïcode\n");

    auto handle = fileHande(fileURL("log.txt"));
    ASSERT_TRUE(handle.isSuccess());
    EXPECT_EQ(handle.value()->readToEnd().value(), platform::Data::fromString("first\nünïcode\n"));
}

TEST(URLHelpersTests, MakingFolders) {
    const URL nested = fileURL("a/b/c", true);
    // The folders a and a/b do not exist yet and are made on the way.
    EXPECT_EQ(mkdir(nested).value(), nested);
    EXPECT_TRUE(isDirectory(nested));
    EXPECT_TRUE(mkdir(nested)) << "an existing folder is no error";
    EXPECT_TRUE(makeSureDirExist(nested));
    EXPECT_TRUE(makeSureDirExist(fileURL("d/e", true)));

    writeFile("plain", "x");
    // An existing folder is fine but a file under that name is not, since a caller would then go
    // on to use it as a folder.
    auto onFile = makeSureDirExist(fileURL("plain"));
    ASSERT_TRUE(onFile.isFailure());
    EXPECT_EQ(onFile.error().code(), platform::CocoaError::fileWriteFileExists);
}

TEST(URLHelpersTests, MoveNeverReplaces) {
    writeFile("from.txt", "from");
    writeFile("to.txt", "to");
    // A plain rename() silently replaces an existing file, so the refusal depends on the helper
    // guarding against that. Both files must keep their contents.
    auto refused = moveFile(fileURL("from.txt"), fileURL("to.txt"));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.error().code(), platform::CocoaError::fileWriteFileExists);
    EXPECT_EQ(readFile(pathOf("to.txt")), "to");
    EXPECT_EQ(readFile(pathOf("from.txt")), "from");

    ASSERT_TRUE(moveFile(fileURL("from.txt"), fileURL("moved.txt")));
    EXPECT_EQ(readFile(pathOf("moved.txt")), "from");
    EXPECT_FALSE(fs::exists(pathOf("from.txt")));
    EXPECT_TRUE(moveFile(fileURL("from.txt"), fileURL("again.txt")).isFailure());
}

// Across file systems rename() cannot move; the item is copied and the original removed.
TEST(URLHelpersTests, MoveAcrossFileSystems) {
    struct stat home {};
    struct stat shm {};
    // With both places on one device a rename would succeed and the copying path would not run, so
    // the test is skipped.
    if (::stat(tempHome().c_str(), &home) != 0 || ::stat("/dev/shm", &shm) != 0 || home.st_dev == shm.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    writeFile("tree/a.txt", "A");
    writeFile("tree/sub/b.txt", "B");
    // /dev/shm is shared by all processes on the machine, so the name has to be unique.
    const std::string target = "/dev/shm/divodizara-move-" + platform::UUID().uuidString();
    ASSERT_TRUE(moveFile(fileURL("tree"), URL::fileURLWithPath(target)));
    EXPECT_FALSE(fs::exists(pathOf("tree")));
    EXPECT_EQ(readFile(target + "/sub/b.txt"), "B");
    writeFile("other", "x");
    // The target now exists as the moved folder. The refused move must also leave its source in
    // place, as removing it would lose the only copy.
    EXPECT_TRUE(moveFile(fileURL("other"), URL::fileURLWithPath(target)).isFailure()) << "never replaces";
    EXPECT_TRUE(fs::exists(pathOf("other")));
    // The target lies outside the temporary home and has to be removed by hand.
    fs::remove_all(target);
}

TEST(URLHelpersTests, CopyPutsTheFinishedCopyInPlace) {
    writeFile("src/tree/a.txt", "A");
    writeFile("src/tree/sub/b.txt", "B");
    // The link's text is relative, and the copy must hold the same text "a.txt": the link is
    // copied as a link, not as the file it leads to.
    fs::create_symlink("a.txt", pathOf("src/tree/link"));
    // An unusual mode, so a copy that fell back to default rights would be noticed.
    ASSERT_EQ(::chmod(pathOf("src/tree/a.txt").c_str(), 0604), 0);
    writeFile("src/file.txt", "new");

    struct Case {
        const char* name;
        std::function<void()> prepare;  // what is at dst/ before the copy
        const char* from;
        bool replace;
        bool succeeds;
        std::function<void()> check;
    };
    // Without replace an existing item is an error and stays as it is. With replace, every pairing
    // of file and folder must work, and a folder is exchanged as a whole: stale.txt must be gone,
    // not merged into the new tree.
    const std::vector<Case> cases = {
        {"a folder to a free place", [] {}, "src/tree", false, true,
         [] {
             EXPECT_EQ(readFile(pathOf("dst/it/sub/b.txt")), "B");
             EXPECT_EQ(fs::read_symlink(pathOf("dst/it/link")), "a.txt");
             EXPECT_EQ(modeOf(pathOf("dst/it/a.txt")), 0604u);
         }},
        {"onto a file without replace", [] { writeFile("dst/it", "old"); }, "src/file.txt", false, false,
         [] { EXPECT_EQ(readFile(pathOf("dst/it")), "old"); }},
        {"a file over a file", [] { writeFile("dst/it", "old"); }, "src/file.txt", true, true,
         [] { EXPECT_EQ(readFile(pathOf("dst/it")), "new"); }},
        {"a folder over a folder", [] { writeFile("dst/it/stale.txt", "old"); }, "src/tree", true, true,
         [] {
             EXPECT_FALSE(fs::exists(pathOf("dst/it/stale.txt")));
             EXPECT_EQ(readFile(pathOf("dst/it/a.txt")), "A");
         }},
        {"a file over a folder", [] { writeFile("dst/it/stale.txt", "old"); }, "src/file.txt", true, true,
         [] { EXPECT_EQ(readFile(pathOf("dst/it")), "new"); }},
        {"a folder over a file", [] { writeFile("dst/it", "old"); }, "src/tree", true, true,
         [] { EXPECT_EQ(readFile(pathOf("dst/it/sub/b.txt")), "B"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty dst, so nothing from the last one can affect the check of
        // its names.
        fs::remove_all(pathOf("dst"));
        fs::create_directories(pathOf("dst"));
        c.prepare();
        auto copied = copy(fileURL(c.from), fileURL("dst/it"), c.replace);
        EXPECT_EQ(copied.isSuccess(), c.succeeds) << (copied ? "" : copied.error().description());
        // The second condition keeps error() from being called on a success when the expectation
        // above has already failed.
        if (!c.succeeds && copied.isFailure()) {
            EXPECT_EQ(copied.error().code(), platform::CocoaError::fileWriteFileExists);
        }
        c.check();
        EXPECT_EQ(namesIn(pathOf("dst")), std::vector<std::string>{"it"}) << "no temporary copy is left behind";
    }

    // A missing source is reported with the helpers' own error domain, not a file-system code,
    // even when replacing is allowed.
    auto noSource = copy(fileURL("src/none"), fileURL("dst/x"), true);
    ASSERT_TRUE(noSource.isFailure());
    EXPECT_EQ(noSource.error().domain(), wtfErrorDomain);
    EXPECT_EQ(noSource.error().code(), 0);
    EXPECT_EQ(noSource.error().localizedDescription(), "copy URL source doesn't exists");

    // A folder copied into itself would keep meeting its own copy, so this is refused before
    // anything is made.
    EXPECT_TRUE(copy(fileURL("src/tree"), fileURL("src/tree/inside"), false).isFailure());
    EXPECT_FALSE(fs::exists(pathOf("src/tree/inside")));
}

// A copy that fails half-way (the source holds a pipe, which is not copied) leaves the destination
// as it was, whether it is a file or a folder.
TEST(URLHelpersTests, FailedCopyNeverLosesTheDestination) {
    writeFile("src/a.txt", "A");
    // Opening a pipe for reading normally waits for a writer, so a copy that treated it as a plain
    // file would hang here and not fail.
    ASSERT_EQ(::mkfifo(pathOf("src/z-pipe").c_str(), 0600), 0);
    for (bool destinationIsFolder : {false, true}) {
        SCOPED_TRACE(destinationIsFolder ? "folder destination" : "file destination");
        fs::remove_all(pathOf("dst"));
        if (destinationIsFolder)
            writeFile("dst/it/keep.txt", "precious");
        else
            writeFile("dst/it", "precious");
        // Replacing is allowed, so the old item may only be given up once the new copy is
        // complete. Deleting it first would lose "precious" when the pipe stops the copy.
        auto copied = copy(fileURL("src"), fileURL("dst/it"), true);
        EXPECT_TRUE(copied.isFailure());
        EXPECT_EQ(readFile(pathOf(destinationIsFolder ? "dst/it/keep.txt" : "dst/it")), "precious");
        EXPECT_EQ(namesIn(pathOf("dst")), std::vector<std::string>{"it"});
    }
}

TEST(URLHelpersTests, RemoveCountsOnlyAMissingItemAsRemoved) {
    writeFile("f.txt", "x");
    writeFile("folder/inner/deep.txt", "x");
    EXPECT_TRUE(rm(fileURL("f.txt")));
    EXPECT_FALSE(fs::exists(pathOf("f.txt")));
    EXPECT_TRUE(rm(fileURL("folder")));
    EXPECT_FALSE(fs::exists(pathOf("folder")));
    EXPECT_TRUE(rm(fileURL("f.txt"))) << "already gone counts as removed";
    // A path whose parent folders are missing too also counts as already removed.
    EXPECT_TRUE(rm(fileURL("never/was/here")));

    // A link is removed, not what it points to.
    writeFile("target.txt", "kept");
    fs::create_symlink(pathOf("target.txt"), pathOf("link"));
    EXPECT_TRUE(rm(fileURL("link")));
    EXPECT_EQ(readFile(pathOf("target.txt")), "kept");

    writeFile("locked/stays.txt", "x");
    // The lock is a local, so its destructor opens the folder again on every way out, including
    // the skip and a failed assertion.
    FolderLock lock(pathOf("locked"));
    if (!lock.locked()) GTEST_SKIP() << "cannot make a folder unchangeable here";
    auto refused = rm(fileURL("locked/stays.txt"));
    ASSERT_TRUE(refused.isFailure()) << "a permission failure is not success";
    // Only a missing item is forgiven. The permission code shows that the failure was passed on
    // and the item is still there.
    EXPECT_EQ(refused.error().code(), platform::CocoaError::fileWriteNoPermission);
    EXPECT_TRUE(fs::exists(pathOf("locked/stays.txt")));
}

TEST(URLHelpersTests, Listings) {
    writeFile("tree/a.txt", "x");
    writeFile("tree/.DS_Store", "x");
    writeFile("tree/s/b.txt", "x");
    // getFiles goes down the tree and returns folders as well as files, sorted by path, but leaves
    // out .DS_Store. For a file or an absent folder it gives an empty list, not an error.
    EXPECT_EQ(relative(getFiles(fileURL("tree"))), (std::vector<std::string>{"tree/a.txt", "tree/s", "tree/s/b.txt"}));
    EXPECT_TRUE(getFiles(fileURL("tree/a.txt")).empty());
    EXPECT_TRUE(getFiles(fileURL("absent")).empty());
    EXPECT_TRUE(getFiles(fileURL("tree"))[1].hasDirectoryPath());

    // This form gives bare names from one level, keeps .DS_Store, and fails for an absent folder.
    EXPECT_EQ(files(fileURL("tree")).value(), (std::vector<std::string>{".DS_Store", "a.txt", "s"}));
    EXPECT_TRUE(files(fileURL("absent")).isFailure());

    writeFile("pics/x.jpg", "x");
    writeFile("pics/x.JPG", "x");
    writeFile("pics/y.jpeg", "x");
    fs::create_directories(pathOf("pics/z.jpg"));
    writeFile("pics/sub/v.jpg", "x");
    writeFile("pics/.hidden/q.jpg", "x");
    writeFile("pics/.h.jpg", "x");
    writeFile("pics/Some.app/w.jpg", "x");
    writeFile("pics/p.png", "x");
    // Two of the items match. x.JPG and y.jpeg differ from the extension as written, z.jpg is a
    // folder, .h.jpg and .hidden are hidden, and the inside of Some.app is not searched. The file
    // system must tell upper and lower case apart, or x.JPG would overwrite x.jpg.
    EXPECT_EQ(relative(files(fileURL("pics"), {"jpg"}).value()), (std::vector<std::string>{"pics/sub/v.jpg", "pics/x.jpg"}));
    EXPECT_EQ(relative(files(fileURL("pics"), {"jpg", "png"}).value()),
              (std::vector<std::string>{"pics/p.png", "pics/sub/v.jpg", "pics/x.jpg"}));
    // The form with extensions succeeds with an empty list for an absent folder, unlike the one
    // that lists names.
    EXPECT_TRUE(files(fileURL("absent"), {"jpg"}).value().empty());

    fs::create_symlink(pathOf("pics/sub"), pathOf("pics/linked"));
    // One level only, with a link to a folder included and .hidden left out. The order is by
    // bytes, so the capital S of Some.app comes before the small letters.
    EXPECT_EQ(relative(getSubDirectories(fileURL("pics"))),
              (std::vector<std::string>{"pics/Some.app", "pics/linked", "pics/sub", "pics/z.jpg"}));
    EXPECT_TRUE(getSubDirectories(fileURL("pics/x.jpg")).empty());
}

TEST(URLHelpersTests, TemporaryFoldersArePrivateToTheUser) {
    // Must come before the first call, because the user folders are looked up through TMPDIR.
    ScopedTmpDir tmpDir;
    const std::string uid = std::to_string(::geteuid());
    EXPECT_EQ(tempDir(), URL::fileURLWithPath(tmpDir.path(), true));

    auto root = tmp(TmpDir::userRoot, "cache");
    ASSERT_TRUE(root.isSuccess());
    // The effective user id is part of the name, so two users with the same prefix in a shared
    // folder do not meet.
    EXPECT_EQ(root.value().path(), tmpDir.path() + "/cache-" + uid);
    EXPECT_TRUE(root.value().hasDirectoryPath());
    EXPECT_EQ(modeOf(root.value().path()), 0700u);
    EXPECT_EQ(tmp(TmpDir::userRoot, "cache").value(), root.value()) << "the root folder is reused";

    auto one = tmp(TmpDir::userUnique, "cache");
    auto two = tmp(TmpDir::userUnique, "cache");
    ASSERT_TRUE(one && two);
    EXPECT_NE(one.value(), two.value());
    // A unique folder is made inside the root folder, which itself is reused.
    EXPECT_EQ(one.value().deletingLastPathComponent().path(), root.value().path());
    EXPECT_TRUE(isDirectory(one.value()));
    EXPECT_EQ(modeOf(one.value().path()), 0700u);

    // Under /tmp, with a prefix no other test uses.
    const std::string prefix = "divodizara-test-" + platform::UUID().uuidString();
    // The system kinds use /tmp even though TMPDIR points elsewhere, so the folder is outside the
    // temporary home and is removed below.
    auto system = tmp(TmpDir::systemUnique, prefix);
    ASSERT_TRUE(system.isSuccess());
    EXPECT_EQ(system.value().deletingLastPathComponent().path(), "/tmp/" + prefix + "-" + uid);
    EXPECT_EQ(tmp(TmpDir::systemRoot, prefix).value().path(), "/tmp/" + prefix + "-" + uid);
    fs::remove_all("/tmp/" + prefix + "-" + uid);

    // Someone else got to the name first: a link, a folder open to others, another owner.
    struct Squat {
        const char* name;
        std::function<void(const std::string&)> make;
        bool needsRoot;
    };
    // It is not enough that something with the right name exists: it must be a real folder, closed
    // to others and owned by the current user. Each entry breaks one of these rules.
    const std::vector<Squat> squats = {
        {"a link to a folder of the attacker",
         [&](const std::string& path) {
             fs::create_directories(tmpDir.path() + "/elsewhere");
             fs::create_symlink(tmpDir.path() + "/elsewhere", path);
         },
         false},
        {"a folder others can write", [](const std::string& path) {
             fs::create_directories(path);
             ::chmod(path.c_str(), 0777);
         }, false},
        {"a file", [](const std::string& path) { writeFile(path, "x"); }, false},
        {"a folder of another user", [](const std::string& path) {
             fs::create_directories(path);
             ::chmod(path.c_str(), 0700);
             // The mode is already private, so the owner is the only thing wrong. Changing it
             // takes root, hence needsRoot. The assertion leaves just this lambda, and the test
             // itself goes on.
             ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
         }, true},
    };
    for (const auto& squat : squats) {
        SCOPED_TRACE(squat.name);
        if (squat.needsRoot && ::geteuid() != 0) continue;
        // The distance from the start of the vector is the index, giving squat0, squat1 and so on.
        // This works only while squat is a reference into the vector and not a copy.
        const std::string name = std::string("squat") + std::to_string(&squat - squats.data());
        // The name has to match the prefix-uid form that tmp() builds, or the call would make a
        // fresh folder and succeed.
        squat.make(tmpDir.path() + "/" + name + "-" + uid);
        EXPECT_TRUE(tmp(TmpDir::userRoot, name).isFailure());
        EXPECT_TRUE(tmp(TmpDir::userUnique, name).isFailure());
    }
    // Had tmp() followed the link, the unique folder would have been made in here.
    EXPECT_TRUE(fs::is_empty(tmpDir.path() + "/elsewhere")) << "nothing was made in the folder a link led to";

    // A slash in the prefix would lead to a folder inside another one, so it is refused.
    EXPECT_TRUE(tmp(TmpDir::userRoot, "a/b").isFailure());

    auto random = randomTempDirectory();
    ASSERT_TRUE(random.isSuccess());
    // The random folder lies directly in TMPDIR, not in a root folder with the user id.
    EXPECT_EQ(random.value().deletingLastPathComponent().path(), tmpDir.path());
    EXPECT_EQ(modeOf(random.value().path()), 0700u);
    EXPECT_NE(randomTempDirectory().value(), random.value());
}

TEST(URLHelpersTests, NamesAndHosts) {
    for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
             {"/home/u/Report.pdf", "Report.pdf"}, {"/home/u/folder/", "folder"}, {"/", "/"}, {"", ""}}) {
        EXPECT_EQ(lastPathComponentOSLocalized(path), name) << path;
    }
    EXPECT_EQ(lastPathComponentOSLocalized(URL::fileURLWithPath("/a/b.txt")), "b.txt");

    // The result is everything before the path: scheme, user, password and port included, not the
    // host alone. Without "//" only the scheme and its colon remain, and a relative path gives an
    // empty text.
    for (const auto& [text, host] : std::vector<std::pair<std::string, std::string>>{
             {"https://example.com/a/b?c#d", "https://example.com"},
             {"https://user:pw@example.com:8080/x", "https://user:pw@example.com:8080"},
             {"mailto:someone@example.com", "mailto:"},
             {"file:///tmp/x", "file://"},
             {"relative/path", ""},
             {"http://host?q", "http://host"}}) {
        EXPECT_EQ(urlHost(*URL::fromString(text)), host) << text;
    }
}

TEST(URLHelpersTests, MailLinksEncodeSubjectAndBodyCompletely) {
    // Empty fields are left out, so the first one present follows "?" and only a second one
    // follows "&".
    EXPECT_EQ(generageEmailUrl("help@example.com", "", "").absoluteString(), "mailto:help@example.com");
    EXPECT_EQ(generageEmailUrl("help@example.com", "Hi", "").absoluteString(), "mailto:help@example.com?subject=Hi");
    EXPECT_EQ(generageEmailUrl("help@example.com", "", "Hi").absoluteString(), "mailto:help@example.com?body=Hi");
    EXPECT_EQ(generageEmailUrl("help@example.com", "S", "B").absoluteString(),
              "mailto:help@example.com?subject=S&body=B");

    struct Case {
        std::string text;
        std::string encoded;
    };
    // Letters, digits and "-._~" stay; the rest is encoded byte by byte, so "ü" becomes %C3%BC. A
    // bare "&" would start a new field, a line break a new mail header, and some readers take "+"
    // for a space. "%" itself becomes %25, so decoding once gives the original text.
    const std::vector<Case> cases = {
        {"a&cc=evil@x.com", "a%26cc%3Devil%40x.com"},
        {"1+1=2", "1%2B1%3D2"},
        {"see #3", "see%20%233"},
        {"line\r\nBcc: evil@x.com", "line%0D%0ABcc%3A%20evil%40x.com"},
        {"ünï 😀", "%C3%BCn%C3%AF%20%F0%9F%98%80"},
        {"50% ?/", "50%25%20%3F%2F"},
        {"safe-._~AZaz09", "safe-._~AZaz09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const URL url = generageEmailUrl("help@example.com", c.text, c.text);
        EXPECT_EQ(url.absoluteString(), "mailto:help@example.com?subject=" + c.encoded + "&body=" + c.encoded);

        // A reader splitting the query finds exactly the two fields with the original texts.
        std::map<std::string, std::string> fields;
        const std::string query = url.query().value_or("");
        std::size_t start = 0;
        // For "subject=Hi&body=Hi", 18 characters long, the first item ends at 10 and the second
        // runs from 11 to 18. start then becomes 19 and the loop ends. Comparing with <= also
        // catches an empty item after a trailing "&".
        while (start <= query.size()) {
            auto end = query.find('&', start);
            if (end == std::string::npos) end = query.size();
            const std::string item = query.substr(start, end - start);
            const auto eq = item.find('=');
            ASSERT_NE(eq, std::string::npos) << item;
            // "<bad>" stands for a value that cannot be decoded; it equals none of the texts, so
            // the comparison below fails.
            fields[item.substr(0, eq)] = platform::removingPercentEncoding(item.substr(eq + 1)).value_or("<bad>");
            start = end + 1;
        }
        // Comparing the whole map also catches a field too many, such as a cc that got out of the
        // text.
        EXPECT_EQ(fields, (std::map<std::string, std::string>{{"subject", c.text}, {"body", c.text}}));
    }

    // The address cannot open the query or a fragment either.
    EXPECT_EQ(generageEmailUrl("a?cc=b@x.com#f", "", "").absoluteString(), "mailto:a%3Fcc%3Db@x.com%23f");
    // In the address "+" stays as it is, although it is encoded in subject and body.
    EXPECT_EQ(generageEmailUrl("first.last+tag@example.com", "", "").absoluteString(),
              "mailto:first.last+tag@example.com");
}

TEST(URLHelpersTests, URLsSortByPath) {
    std::vector<URL> urls = {URL::fileURLWithPath("/b"), URL::fileURLWithPath("/a/z"), URL::fileURLWithPath("/a")};
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls[0].path(), "/a");
    EXPECT_EQ(urls[1].path(), "/a/z");
    EXPECT_EQ(urls[2].path(), "/b");
    // std::sort needs an order in which equal items are not less than each other; otherwise its
    // behaviour is undefined.
    EXPECT_FALSE(URL::fileURLWithPath("/a") < URL::fileURLWithPath("/a"));
}
