// Names shown as the file manager shows them: UTF-8 as it is, other bytes replaced one by one and
// marked, the mark once per text.

#include "platform/files/DisplayName.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayName, NamesNotInUtf8AreReplacedBytewiseAndMarked) {
    const std::string mark = " (invalid encoding)";  // GLib's words in the suite's C locale
    const std::string replacement = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"notes.txt", "notes.txt"},
        {"Caf\xC3\xA9 menu.txt", "Caf\xC3\xA9 menu.txt"},  // UTF-8, kept
        {"caf\xE9 menu.txt", "caf" + replacement + " menu.txt" + mark},
        {"\xFF\xFE.txt", replacement + replacement + ".txt" + mark},  // one per byte
        {"/home/u/caf\xE9/plan\xE9.txt", "/home/u/caf" + replacement + "/plan" + replacement + ".txt" + mark},
        {"", ""},
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(platform::displayName(bytes), shown) << bytes;
}

}  // namespace
