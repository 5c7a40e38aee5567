/*
 * Checks error values and the Result type that carries either a value or an error. The error tests
 * cover the codes chosen for system errors, the generated texts and what equality looks at. The
 * result tests use a small parser as a source of successes and failures, then chain operations on
 * them to see that a failure skips the later steps and arrives unchanged.
 */
#include "platform/core/Error.h"
#include "platform/core/Result.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

using platform::Error;
using platform::Result;
namespace CocoaError = platform::CocoaError;

TEST(ErrorTests, PosixErrorCarriesErrnoAndSystemText) {
    Error plain = Error::posix(ENOENT);
    EXPECT_EQ(plain.domain(), "NSPOSIXErrorDomain");
    EXPECT_EQ(plain.code(), ENOENT);
    EXPECT_EQ(plain.localizedDescription(), "No such file or directory");

    Error withContext = Error::posix(EACCES, "open /root/x");
    EXPECT_EQ(withContext.localizedDescription(), "open /root/x: Permission denied");
}

TEST(ErrorTests, EqualityIgnoresMessageAndDetails) {
    // Only domain and code decide, so a message can be reworded without breaking comparisons.
    Error a("FTW", 3, "one");
    Error b = Error("FTW", 3, "two").withUserInfo("k", "v");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Error("FTW", 4, "one"));
    EXPECT_NE(a, Error("ftw", 3, "one"));  // domains compare exactly
    EXPECT_TRUE(a.is("FTW", 3));
}

TEST(ErrorTests, FileErrorsFollowCocoaCodesWithPosixUnderneath) {
    struct Case {
        int errnum;
        Error::FileAccess access;
        int code;
    };
    // The same errno can need two codes: ENOENT maps to one for reading and another for writing,
    // so each case names its access. EIO ends in the unknown code for its access.
    const Case cases[] = {
        {ENOENT, Error::FileAccess::reading, CocoaError::fileReadNoSuchFile},
        {ENOENT, Error::FileAccess::writing, CocoaError::fileNoSuchFile},
        {EACCES, Error::FileAccess::reading, CocoaError::fileReadNoPermission},
        {EPERM, Error::FileAccess::writing, CocoaError::fileWriteNoPermission},
        {EEXIST, Error::FileAccess::writing, CocoaError::fileWriteFileExists},
        {ENOSPC, Error::FileAccess::writing, CocoaError::fileWriteOutOfSpace},
        {EROFS, Error::FileAccess::writing, CocoaError::fileWriteVolumeReadOnly},
        {EIO, Error::FileAccess::reading, CocoaError::fileReadUnknown},
        {EIO, Error::FileAccess::writing, CocoaError::fileWriteUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errnum);
        Error e = Error::file(c.errnum, "/home/u/My File.txt", c.access);
        EXPECT_EQ(e.domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.userInfoValue(platform::ErrorKey::filePath), "/home/u/My File.txt");
        ASSERT_TRUE(e.underlying());
        EXPECT_EQ(e.underlying()->domain(), "NSPOSIXErrorDomain");
        EXPECT_EQ(e.underlying()->code(), c.errnum);
        // The curly quote directly before the name shows that the message quotes the file name and
        // not the whole path.
        EXPECT_NE(e.localizedDescription().find("\u201cMy File.txt\u201d"), std::string::npos) << e.localizedDescription();
    }
}

TEST(ErrorTests, DescriptionShowsUserInfoAndUnderlyingError) {
    Error bare("FTW", 0, "boom");
    EXPECT_EQ(bare.description(), "Error Domain=FTW Code=0 \"boom\"");

    Error nested = Error("D", 7, "outer").withUserInfo("NSFilePath", "/x").withUnderlying(Error::posix(ENOENT));
    EXPECT_EQ(nested.description(),
              "Error Domain=D Code=7 \"outer\" UserInfo={NSFilePath=/x, NSUnderlyingError={Error Domain=NSPOSIXErrorDomain "
              "Code=2 \"No such file or directory\"}}");

    // Without a message, Foundation's generic sentence.
    EXPECT_EQ(Error("FTW", 3).localizedDescription(), "The operation couldn\u2019t be completed. (FTW error 3.)");
    EXPECT_EQ(Error("D", 1).withUserInfo("NSLocalizedFailureReason", "why").failureReason(), "why");
}

// ---------------------------------------------------------------------------------------------

namespace {
// Takes digits alone, so a sign or a space fails and "0" passes. The number must fit an int, since
// std::stoi throws beyond that instead of giving an Error.
Result<int> parsePositive(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return Error("FTW", 0, "not a number: " + text);
    return std::stoi(text);
}
}  // namespace

TEST(ResultTests, MapAndFlatMapChainAndFailuresPassThroughUntouched) {
    auto doubled = parsePositive("21").map([](int v) { return v * 2; });
    ASSERT_TRUE(doubled.isSuccess());
    EXPECT_EQ(doubled.value(), 42);

    int calls = 0;
    // The function turns int into std::string, so the failure has to move into a Result of another
    // type; calls shows that the function was not run.
    auto failed = parsePositive("x").map([&](int v) {
        ++calls;
        return std::to_string(v);
    });
    static_assert(std::is_same_v<decltype(failed), Result<std::string>>);
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.error().localizedDescription(), "not a number: x");
    EXPECT_EQ(calls, 0);

    // flatMap takes a function that itself returns a Result and does not nest it: 5 becomes the
    // text "50", which parses to 50.
    auto chained = parsePositive("5").flatMap([](int v) { return parsePositive(std::to_string(v) + "0"); });
    EXPECT_EQ(chained.value(), 50);
    // The return type is written out because the lambda returns a bare Error, which has to convert
    // to Result<int>.
    auto chainedFailure = parsePositive("5").flatMap([](int) -> Result<int> { return Error("D", 9, "inner"); });
    EXPECT_EQ(chainedFailure.error(), Error("D", 9));

    EXPECT_EQ(parsePositive("x").valueOr(-1), -1);
    EXPECT_EQ(parsePositive("7").valueOr(-1), 7);
    EXPECT_EQ(parsePositive("x").maybeValue(), std::nullopt);
    EXPECT_EQ(parsePositive("7").maybeError(), std::nullopt);

    auto renamed = parsePositive("x").mapError([](const Error& e) { return Error("Other", 1, e.localizedDescription()); });
    EXPECT_EQ(renamed.error().domain(), "Other");
}

TEST(ResultTests, VoidResultsAndMoveOnlyValues) {
    Result<void> ok;
    EXPECT_TRUE(ok.isSuccess());
    Result<void> bad = Error("D", 1, "no");
    EXPECT_FALSE(bad);
    EXPECT_EQ(ok.map([] { return 3; }).value(), 3);
    EXPECT_TRUE(bad.map([] { return 3; }).isFailure());

    // map to void yields Result<void>.
    int seen = 0;
    Result<void> sideEffect = parsePositive("4").map([&](int v) { seen = v; });
    EXPECT_TRUE(sideEffect.isSuccess());
    EXPECT_EQ(seen, 4);

    Result<std::unique_ptr<int>> owned = std::make_unique<int>(8);
    // A unique_ptr cannot be copied, so the Result is given up with std::move and map has to hand
    // its value on by move.
    auto moved = std::move(owned).map([](std::unique_ptr<int> p) { return *p + 1; });
    EXPECT_EQ(moved.value(), 9);

    Result<std::string> fromLiteral = "text";  // converting construction
    EXPECT_EQ(fromLiteral.value(), "text");
}

TEST(ResultDeathTest, ReadingTheValueOfAFailureAborts) {
    // This style runs the test program anew for the child process instead of only forking, which
    // matters when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Result<int> failed = Error("D", 1, "the reason");
    // The abort has to print the error's message: the second argument is matched against the
    // child's standard error.
    EXPECT_DEATH((void)failed.value(), "the reason");
}
