/*
 * Tests FSstr, FSurl and FSFileInfo against real files, folders and symbolic links made in a
 * scratch directory under the platform home. The cases set the existence test, which follows
 * links, against the item information, which describes the link itself, and then check the dates,
 * the hidden flag and the size text.
 */
#include "platform/basalt/FSstr.h"
#include "platform/basalt/FSurl.h"
#include "platform/core/PlatformPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <variant>

using basalt::FSstr;
using basalt::FSurl;

namespace {
std::string scratch() {
    auto dir = platform::PlatformPaths::home() + "/fsstr";
    std::filesystem::create_directories(dir);
    return dir;
}
}  // namespace

TEST(BasaltFSstr, ExistenceFollowsLinksInformationDoesNot) {
    const auto dir = scratch();
    std::ofstream(dir + "/file.txt") << "x";
    std::filesystem::create_directory(dir + "/folder");
    // The link targets are relative, so they resolve against the directory holding the link, not
    // the working directory. symlink fails when the name is already taken, so these names must be
    // free when the test starts.
    ASSERT_EQ(::symlink("file.txt", (dir + "/good-link").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("folder", (dir + "/folder-link").c_str()), 0);

    struct Case {
        std::string name;
        bool exists, isDirectory;
    } cases[] = {
        {"file.txt", true, false}, {"folder", true, true},       {"good-link", true, false},
        {"dangling", false, false}, {"folder-link", true, false}, {"nothing", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FSstr(dir + "/" + c.name).exist(), c.exists) << c.name;
        EXPECT_EQ(FSstr(dir + "/" + c.name).info().isDirectory(), c.isDirectory) << c.name;
    }
    // An empty path is answered with false before any stat call.
    EXPECT_FALSE(FSstr("").exist());
}

TEST(BasaltFSstr, InfoGivesTheRecordDatesByNameAndTheHiddenFlag) {
    const auto dir = scratch();
    std::ofstream(dir + "/.hidden") << "x";
    std::ofstream(dir + "/shown.txt") << "x";
    const auto info = FSstr(dir + "/shown.txt").info();
    const auto attrs = info.getAttributes();
    // The dates are looked up by attribute name and must hold a Date, not a text or number.
    for (auto name : {"kMDItemContentModificationDate", "kMDItemAttributeChangeDate", "kMDItemDateAdded"}) {
        auto it = attrs.find(name);
        ASSERT_NE(it, attrs.end()) << name;
        EXPECT_TRUE(std::holds_alternative<platform::Date>(it->second)) << name;
    }
    EXPECT_TRUE(info.modificationDate().has_value());
    EXPECT_FALSE(info.isHidden());
    EXPECT_TRUE(FSurl(platform::URL::fileURLWithPath(dir + "/.hidden")).info().isHidden());
    // A missing path gives an empty map and no date rather than an error.
    EXPECT_TRUE(FSstr(dir + "/missing").info().getAttributes().empty());
    EXPECT_FALSE(FSstr(dir + "/missing").info().modificationDate().has_value());
}

// The path bar's size text: kilobytes rounded up below a megabyte (so a small file never reads as
// empty), then megabytes and gigabytes; nothing for folders and missing paths. Sparse files.
TEST(BasaltFSstr, FileSizeStringByMagnitude) {
    const auto dir = scratch();
    std::filesystem::create_directory(dir + "/sizes");
    struct Case {
        // Sizes sit on both sides of the limits: 1000 bytes are exactly 1 KB, while 1001 round up
        // to 2 KB.
        long long bytes;
        const char* text;
    } cases[] = {
        {0, " — 0 KB"},         {1, " — 1 KB"},           {1000, " — 1 KB"},           {1001, " — 2 KB"},
        {999'999, " — 1000 KB"}, {1'000'000, " — 1.0 MB"}, {1'550'000'000, " — 1.55 GB"},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "/sizes/" + std::to_string(c.bytes);
        std::ofstream(path).close();
        // Growing the empty file sets its length without writing the bytes, so even the 1.55 GB
        // case is quick to make.
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(c.bytes));
        EXPECT_EQ(FSstr(path).info().fileSizeString(), std::optional<std::string>(c.text)) << c.bytes;
    }
    EXPECT_EQ(FSstr(dir + "/sizes").info().fileSizeString(), std::nullopt);
    EXPECT_EQ(FSstr(dir + "/sizes/none").info().fileSizeString(), std::nullopt);
}
