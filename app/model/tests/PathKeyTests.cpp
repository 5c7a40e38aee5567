// Path keys: which paths have "." or ".." components to resolve, and the keys they get.

#include "app/model/PathKey.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

using platform::URL;

// A dot only makes a segment when it is a whole component ("." or ".."); names that merely start
// or end with dots are kept as they are.
TEST(PathKey, DotSegmentsAndTheKeysTheyGive) {
    struct Case {
        const char* path;
        bool dotSegment;
        const char* key;  // of the file URL of the path
    };
    const Case cases[] = {
        {"/a/b", false, "/a/b"},
        {"/a/./b", true, "/a/b"},
        {"/a/c/../b", true, "/a/b"},
        {"/a/.", true, "/a"},
        {"/a/b/..", true, "/a"},
        {"/.", true, "/"},
        {"/a/.b", false, "/a/.b"},
        {"/a/..b", false, "/a/..b"},
        {"/a/b.", false, "/a/b."},
        {"/a/b..", false, "/a/b.."},
        {"/a/...", false, "/a/..."},
        {"/a.b/./c.d", true, "/a.b/c.d"},
        {"/x.y/z..w/.../v", false, "/x.y/z..w/.../v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lumbra::hasDotSegment(c.path), c.dotSegment);
        EXPECT_EQ(lumbra::pathKey(URL::fileURLWithPath(c.path, false)), c.key);
        EXPECT_EQ(lumbra::pathKey(std::string_view(c.path)), c.key);
        std::string own;
        EXPECT_EQ(lumbra::pathKeyText(URL::fileURLWithPath(c.path, false), own), c.key);
    }
    // The text overload keys any text as the URL of the path does: "//", a trailing "/", the root,
    // relative text, escapes and bytes that are not UTF-8 among them.
    for (const char* path : {"/", "//", "/a//b", "/a/b/", "/a/./b/", "a/b", "b", "/a/b%20c", "/a/b c", "/a/\xff\xfe",
                             "/a/b?c#d", "/a/b\nc", "/a/b/.../"}) {
        SCOPED_TRACE(path);
        const std::string text(path);
        EXPECT_EQ(lumbra::pathKey(std::string_view(text)),
                  URL::fileURLWithPath(text.front() == '/' ? text : "/" + text, false).standardized().path());
    }
    // Text that is not an absolute path: only a component counts.
    EXPECT_FALSE(lumbra::hasDotSegment(""));
    EXPECT_FALSE(lumbra::hasDotSegment("."));
    EXPECT_FALSE(lumbra::hasDotSegment("./a"));
    EXPECT_TRUE(lumbra::hasDotSegment("a/.."));
}

// The removed-paths matcher answers as atOrBelowAny does, for paths at, below, beside and above
// the removed ones, with names that sort between a folder and what it holds ("a-b", "a.b" and "a b"
// sort before "a/"), nested removals, and "/" (never a folder above anything).
TEST(PathKey, RemovedPathsCoverWhatAtOrBelowAnyCovers) {
    const std::vector<std::string> removed = {"/h/a", "/h/a/b/c", "/h/a-b", "/h/x/y", "/h/x/y/z.txt", "/", "/h/q r"};
    const char* asked[] = {"/h/a",     "/h/a/b",  "/h/a/b/c/d", "/h/a-b",   "/h/a-b/c", "/h/a.b",  "/h/a b",
                           "/h/ab",    "/h",      "/h/x",       "/h/x/y",   "/h/x/yz",  "/h/x/y/",  "/h/x/y-",
                           "/h/q r/s", "/h/q",    "/h/q rs",    "/g/a",     "/",        "",        "/h/a/"};
    std::unordered_set<std::string_view> set(removed.begin(), removed.end());
    const lumbra::RemovedPaths matcher(removed);
    for (const char* path : asked) {
        SCOPED_TRACE(path);
        EXPECT_EQ(matcher.covers(path), lumbra::atOrBelowAny(path, set));
    }
    EXPECT_TRUE(matcher.covers("/h/a/b/c/d"));
    EXPECT_FALSE(matcher.covers("/h/a.b"));
    EXPECT_FALSE(lumbra::RemovedPaths({}).covers("/h"));
}

}  // namespace
