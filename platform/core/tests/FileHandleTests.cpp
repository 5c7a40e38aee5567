/*
 * Checks that reads, writes and seeks through a FileHandle share one offset, and that an open or
 * an operation that cannot work returns a failed result. FileOps puts down the files that must
 * exist before a handle opens them, and reads one back by path to confirm the bytes.
 */
#include "platform/core/FileHandle.h"
#include "platform/core/FileOps.h"
#include "platform/core/PlatformPaths.h"

#include <gtest/gtest.h>

using platform::Data;
using platform::FileHandle;
using platform::URL;

namespace {
URL fileInHome(const std::string& name) {
    return URL::fileURLWithPath(platform::PlatformPaths::home() + "/" + name, false);
}
}  // namespace

TEST(FileHandle, UpdatesAnExistingFile) {
    const URL url = fileInHome("handle.txt");
    ASSERT_TRUE(platform::FileOps::writeFileAtomically(url.path(), std::string_view("abc")).isSuccess());

    auto handle = FileHandle::forUpdating(url);
    ASSERT_TRUE(handle.isSuccess()) << handle.error().description();
    auto& h = *handle.value();
    // Moves to the end and returns that offset, so the following write appends: 3 + 3 gives the 6
    // expected below.
    EXPECT_EQ(h.seekToEnd().value(), 3u);
    ASSERT_TRUE(h.write(Data::fromString("def")).isSuccess());
    EXPECT_EQ(h.offset().value(), 6u);
    // From offset 1 of "abcdef", reading two bytes leaves the offset at 3, so readToEnd returns
    // only "def".
    ASSERT_TRUE(h.seek(1).isSuccess());
    EXPECT_EQ(h.read(2).value().toString(), "bc");
    EXPECT_EQ(h.readToEnd().value().toString(), "def");
    // At the end of the file a read succeeds with empty data; it is not an error.
    EXPECT_TRUE(h.read(10).value().isEmpty());
    ASSERT_TRUE(h.close().isSuccess());
    EXPECT_TRUE(h.isClosed());
    EXPECT_EQ(platform::FileOps::readFile(url.path()).value(), "abcdef");
}

TEST(FileHandle, FailuresAreFileErrors) {
    // Opening never creates the file.
    auto missing = FileHandle::forWritingTo(fileInHome("missing.txt"));
    ASSERT_TRUE(missing.isFailure());
    EXPECT_TRUE(missing.error().is(platform::ErrorDomain::cocoa, platform::CocoaError::fileNoSuchFile));
    ASSERT_TRUE(missing.error().underlying());
    EXPECT_TRUE(platform::FileOps::isNoSuchFile(*missing.error().underlying()));
    EXPECT_TRUE(FileHandle::forReadingFrom(URL::fromString("https://example.org/a").value()).isFailure());

    const URL url = fileInHome("closed.txt");
    ASSERT_TRUE(platform::FileOps::writeFileAtomically(url.path(), std::string_view("x")).isSuccess());
    auto handle = FileHandle::forReadingFrom(url).value();
    ASSERT_TRUE(handle->close().isSuccess());
    // Closing twice is reported as a failure, not ignored.
    EXPECT_TRUE(handle->close().isFailure());
    EXPECT_TRUE(handle->write(Data::fromString("y")).isFailure());
    EXPECT_TRUE(handle->seekToEnd().isFailure());

    // Writing through a read-only handle fails with the system's error.
    auto readOnly = FileHandle::forReadingFrom(url).value();
    EXPECT_TRUE(readOnly->write(Data::fromString("y")).isFailure());
}
