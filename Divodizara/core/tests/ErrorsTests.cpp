/*
 * Checks errors made from a message and a code, the texts that describe an error, and the failed
 * results built from such errors. One table drives the describing texts: each case goes through
 * the title, the one-line form and the multi-line form. Together the cases show which parts drop
 * out when the domain is empty, the reason is missing, or the user info holds nothing more.
 */
#include "Divodizara/core/Errors.h"

#include <gtest/gtest.h>

using divodizara::WTF;
using platform::Error;

TEST(WTF, MakesAnErrorOfTheFTWDomainWhoseDescriptionIsTheMessage) {
    const Error error = WTF("x", 3);
    EXPECT_EQ(error.domain(), "FTW");
    EXPECT_EQ(divodizara::code(error), 3);
    EXPECT_EQ(error.localizedDescription(), "x");
    // The message is kept as a user-info entry, and it is the only one.
    ASSERT_EQ(error.userInfo().size(), 1u);
    EXPECT_EQ(error.userInfoValue("NSLocalizedDescription"), "x");
    EXPECT_EQ(WTF("y").code(), 0);
}

struct DescriptionCase {
    // Also used as the test's name suffix, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    Error error;
    std::string title;
    std::string detailed;
    std::string multiLine;
};

class ErrorDescriptions : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(ErrorDescriptions, FollowTheirForms) {
    const auto& c = GetParam();
    EXPECT_EQ(divodizara::descriptionTitle(c.error), c.title);
    EXPECT_EQ(divodizara::detailedDescription(c.error), c.detailed);
    EXPECT_EQ(divodizara::detailedDescription_MultiLine(c.error), c.multiLine);
}

// The one-line texts expect two spaces between the bar and the @ sign. Quotes inside a user-info
// value come out escaped, and the description and reason entries are not repeated in the UserInfo
// part. "NSUnderlyingError" stands between "NSFilePath" and "Z" because the keys are sorted.
INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorDescriptions,
    ::testing::Values(
        DescriptionCase{"wtf", WTF("x", 3), "3 @ FTW : x", "[code: 3] x |  @ FTW", "ERROR : x\nCODE   : 3 @ FTW"},
        // A failure reason and one more entry: reason, domain, then the user info.
        DescriptionCase{"reasonAndInfo",
                        Error("D", 7, "m", {{"NSLocalizedFailureReason", "r"}, {"k", "v \"q\""}}),
                        "7 @ D : m",
                        "[code: 7] m | REASON: r |  @ D | UserInfo: [\"k\": \"v \\\"q\\\"\"]",
                        "ERROR : m\nCODE   : 7 @ D\nREASON: r\nUserInfo: [\"k\": \"v \\\"q\\\"\"]"},
        // Only description and reason entries: no user-info part.
        DescriptionCase{"onlyDescriptionAndReason",
                        Error("D", 1, "m", {{"NSLocalizedDescription", "m"}, {"NSLocalizedFailureReason", "r"}}),
                        "1 @ D : m", "[code: 1] m | REASON: r |  @ D", "ERROR : m\nCODE   : 1 @ D\nREASON: r"},
        // No domain: the domain part is left out everywhere.
        DescriptionCase{"noDomain", Error("", 2, "m"), "2 : m", "[code: 2] m", "ERROR : m\nCODE   : 2"},
        // The underlying error is part of the user info, in key order.
        DescriptionCase{"underlying",
                        Error("NSCocoaErrorDomain", 4, "gone", {{"NSFilePath", "/a"}, {"Z", "z"}},
                              std::make_shared<const Error>(Error("NSPOSIXErrorDomain", 2, "No such file"))),
                        "4 @ NSCocoaErrorDomain : gone",
                        "[code: 4] gone |  @ NSCocoaErrorDomain | UserInfo: [\"NSFilePath\": \"/a\", "
                        "\"NSUnderlyingError\": Error Domain=NSPOSIXErrorDomain Code=2 \"No such file\", \"Z\": \"z\"]",
                        "ERROR : gone\nCODE   : 4 @ NSCocoaErrorDomain\nUserInfo: [\"NSFilePath\": \"/a\", "
                        "\"NSUnderlyingError\": Error Domain=NSPOSIXErrorDomain Code=2 \"No such file\", \"Z\": \"z\"]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WTF, ReasonAndUserInfoPartsAreAbsentWhenThereIsNothingToSay) {
    EXPECT_EQ(divodizara::__reason(WTF("x")), std::nullopt);
    // The error does have a description entry, but that one doesn't count as user info here; the
    // answer is no value, not an empty text.
    EXPECT_EQ(divodizara::__userInfo(WTF("x")), std::nullopt);
    EXPECT_EQ(divodizara::__reason(Error("D", 1, "m", {{"NSLocalizedFailureReason", "r"}})), "REASON: r");
}

TEST(WTF, FailureResults) {
    // The success type must be named, since nothing in the arguments tells it.
    auto failed = divodizara::wtf<int>("bad", 5);
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.error(), WTF("bad", 5));
    EXPECT_EQ(failed.error().localizedDescription(), "bad");

    // Without a name the message falls back to "something".
    auto generic = divodizara::notImplemented<std::string>();
    ASSERT_TRUE(generic.isFailure());
    EXPECT_EQ(generic.error().localizedDescription(), "something not implemented");
    EXPECT_EQ(generic.error().code(), 0);

    // A given name opens the message instead, and void serves as the success type too.
    auto named = divodizara::notImplemented<void>("save");
    ASSERT_TRUE(named.isFailure());
    EXPECT_EQ(named.error().localizedDescription(), "save not implemented");
    EXPECT_EQ(named.error().domain(), "FTW");
}
