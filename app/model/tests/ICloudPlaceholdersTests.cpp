/*
 * Tests the rules for iCloud placeholder names and what a download request answers. The first test
 * runs a table of paths through the name check and the real-name lookup. The second collects
 * reported errors through the logger's hook and checks them beside the returned answer.
 */
#include "app/model/ICloudPlaceholders.h"

#include "Divodizara/core/Logger.h"

#include <gtest/gtest.h>

using namespace lumbra;

// A placeholder's last component is a dot, at least one more byte and a lower-case .icloud:
// .x.icloud passes, while ..icloud has nothing in between.
TEST(SourcesICloud, PlaceholderNames) {
    struct Case {
        const char* path;
        bool placeholder;
        const char* realName;
    } cases[] = {
        {"/u/Docs/.Report.pdf.icloud", true, "Report.pdf"},
        {"/u/Docs/.x.icloud", true, "x"},
        {"/u/Docs/..icloud", false, nullptr},  // 8 bytes
        {"/u/Docs/.icloud", false, nullptr},
        {"/u/Docs/Report.icloud", false, nullptr},
        {"/u/Docs/.Report.pdf.icloud/", true, "Report.pdf"},
        {".Report.pdf.icloud", true, "Report.pdf"},
        {"/u/.hidden/.Notes.txt.ICLOUD", false, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isICloudPlaceholder(c.path), c.placeholder) << c.path;
        auto name = iCloudPlaceholderRealName(platform::URL::fileURLWithPath(c.path));
        if (c.realName) {
            EXPECT_EQ(name, std::optional<std::string>(c.realName)) << c.path;
        } else {
            EXPECT_EQ(name, std::nullopt) << c.path;
        }
    }
}

TEST(SourcesICloud, DownloadOfAPlaceholderAnswersTrueAndLogsTheFailure) {
    std::vector<std::string> failures;
    auto previous = divodizara::BasicLogger::onError();
    divodizara::BasicLogger::setOnError([&](const std::string& title, const platform::Error& error) {
        failures.push_back(title + ": " + error.localizedDescription());
    });
    EXPECT_FALSE(startICloudDownloadIfPlaceholder(platform::URL::fileURLWithPath("/u/Report.pdf")));
    EXPECT_TRUE(failures.empty());
    // True says that the path is a placeholder, not that the download began.
    EXPECT_TRUE(startICloudDownloadIfPlaceholder(platform::URL::fileURLWithPath("/u/.Report.pdf.icloud")));
    // The hook refers to a local vector, so the previous one goes back before the ASSERT, which
    // can leave the test early.
    divodizara::BasicLogger::setOnError(previous);
    ASSERT_EQ(failures.size(), 1u);  // the first failure is dropped, the second logged
    EXPECT_NE(failures[0].find("iCloud: "), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find("not supported"), std::string::npos) << failures[0];
}
