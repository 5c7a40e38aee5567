/*
 * Pins how the path helpers cut text, mostly with tables of inputs and expected results that
 * include empty, slash-only and non-ASCII paths. The helpers disagree on purpose-built edge cases:
 * one cuts at a single separator and may find none, while others split at all of them and drop
 * empty pieces. The URL tests need a real folder and file under a temporary home, because without
 * a flag the file system decides whether a path is a directory.
 */
#include "Divodizara/core/PathStrings.h"

#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace divodizara;

TEST(PathStrings, DeletingLastPathComponentScansRightToLeftAndSkipsPositionZero) {
    struct Case {
        std::string path;
        std::optional<std::string> expected;
    };
    // One trailing "/" is passed over before the scan, so "/a/b/" and "/a/b" both give "/a". In
    // "//" the scan then starts at position 0, finds the other slash and returns the empty text
    // before it, which is different from finding nothing.
    const std::vector<Case> cases = {
        {"/a/b", "/a"},
        {"/a/b/", "/a"},
        {"a/b", "a"},
        {"//", ""},
        {"/Users/x/ZERE/", "/Users/x"},
        // No separator found: the scan only looks at position 0 when it starts there.
        {"/a", std::nullopt},
        {"ab", std::nullopt},
        {"a", std::nullopt},
        {"a/", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        // Positions are characters: "é" written with a combining mark is one character, and a
        // "/" carrying a combining mark is not a separator.
        {"/e\u0301/b", "/e\u0301"},
        {"/a/\u0301b", std::nullopt},
        {"/\xC3\xA9t\xC3\xA9/\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "/\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(deletingLastPathComponent(c.path), c.expected) << "path: " << c.path;
}

TEST(PathStrings, TwoStepRemovalOfTrailingComponents) {
    // The application takes a path built from matches and removes two trailing components.
    auto once = deletingLastPathComponent("/p/q/r/");
    // Stops the test here if nothing was found, because the next line dereferences the optional.
    ASSERT_TRUE(once);
    EXPECT_EQ(deletingLastPathComponent(*once), "/p");
}

TEST(PathStrings, ComponentsSplitAtEverySeparatorAndDropEmptyPieces) {
    struct Case {
        std::string path;
        std::string last;
        std::string exceptLast;
    };
    // The kept pieces are joined again with single slashes and the leading one is lost:
    // "//a///b//c" splits into a, b, c and gives "a/b" with "c" as the last piece.
    const std::vector<Case> cases = {
        {"/a/b/", "b", "a"},
        {"/Users/me/file.txt", "file.txt", "Users/me"},
        {"file.txt", "file.txt", ""},
        {"//a///b//c", "c", "a/b"},
        {"/", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lastPathComonent(c.path), c.last) << "path: " << c.path;
        EXPECT_EQ(getExceptLastPathComponent(c.path), c.exceptLast) << "path: " << c.path;
    }
}

TEST(PathStrings, SkippingLastSlashRemovesExactlyOne) {
    EXPECT_EQ(skippingLastSlash("a//"), "a/");
    EXPECT_EQ(skippingLastSlash("/a/b"), "/a/b");
    // The root path is no exception: its one slash goes and empty text is left.
    EXPECT_EQ(skippingLastSlash("/"), "");
    EXPECT_EQ(skippingLastSlash(""), "");
}

TEST(PathStrings, RemoveFileExtensionSearchesTheWholeTextButNeverADotAfterASlash) {
    struct Case {
        std::string path;
        std::string expected;
    };
    // The cut is at the last dot of the whole text, so "a.b.c" keeps "a.b" and "/a.b/c" loses its
    // last folder too and becomes "/a". A dot at the very start or right after a slash is left
    // alone, which protects names such as ".profile".
    const std::vector<Case> cases = {
        {"a.b.c", "a.b"},
        {"file.", "file"},
        {".profile", ".profile"},
        {"/x/.profile", "/x/.profile"},
        {"/a.b/c", "/a"},
        {"noext", "noext"},
        {"", ""},
        {"caf\xC3\xA9.txt", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(removeFileExtension(c.path), c.expected) << "path: " << c.path;
}

TEST(PathStrings, URLsFromPaths) {
    const std::string folder = platform::test::tempHome() + "/folder";
    // The folder and the file have to exist on disk for the checks that pass no flag.
    platform::test::writeFile(folder + "/file.txt", "x");

    EXPECT_TRUE(asURL(folder).hasDirectoryPath()) << "without a flag the file system decides";
    EXPECT_FALSE(asURL(folder, false).hasDirectoryPath()) << "the flag wins";
    // Nothing exists at this path, so the flag alone makes it a directory.
    EXPECT_TRUE(asURL("/no/such/thing", true).hasDirectoryPath());
    EXPECT_FALSE(asURL(folder + "/file.txt").hasDirectoryPath());
    EXPECT_TRUE(asURLdir("/no/such/dir").hasDirectoryPath());
    // The space is percent-encoded, and the directory form adds the closing slash.
    EXPECT_EQ(asURLdir("/a b").absoluteString(), "file:///a%20b/");

    // Empty text gives no URL at all, so callers have to test the result before using it.
    EXPECT_FALSE(asBrowserUrl(""));
    auto web = asBrowserUrl("https://example.org/a?b=c");
    ASSERT_TRUE(web);
    EXPECT_EQ(web->host(), "example.org");
}
