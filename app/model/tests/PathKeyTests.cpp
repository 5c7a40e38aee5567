// Path keys: which paths have "." or ".." components to resolve, and the keys they get.

#include "app/model/PathKey.h"

#include <gtest/gtest.h>

#include <string>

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
    }
    // Text that is not an absolute path: only a component counts.
    EXPECT_FALSE(lumbra::hasDotSegment(""));
    EXPECT_FALSE(lumbra::hasDotSegment("."));
    EXPECT_FALSE(lumbra::hasDotSegment("./a"));
    EXPECT_TRUE(lumbra::hasDotSegment("a/.."));
}

}  // namespace
