/*
 * Tests a value kept in user defaults as JSON text, with a default that is shown while nothing
 * usable is stored. Problems are printed to standard output, so the tests capture it around the
 * constructor or set() call that may report one.
 */
#include "Divodizara/flow/UserDefaultsJSON.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using divodizara::UserDefaultsJSON;

class UserDefaultsJSONTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/udjson.json");
};

TEST_F(UserDefaultsJSONTest, DefaultUntilAssignedThenStoredAsJSONText) {
    testing::internal::CaptureStdout();
    // The key is still empty, so construction prints an error and falls back to 120. Calling rfind
    // with position 0 checks that the output begins with the prefix.
    UserDefaultsJSON<double> width(120.0, "FlowUI.HSplit.x", defaults);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("UserDefaultsJSON: ERROR ", 0), 0u);
    EXPECT_EQ(width.get(), 120.0);

    int changes = 0;
    width.setOnChange([&] { ++changes; });
    ASSERT_TRUE(width.set(200.5).isSuccess());
    EXPECT_EQ(width.get(), 200.5);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(defaults->stringForKey("FlowUI.HSplit.x"), "200.5");

    ASSERT_TRUE(width.projectedValue().set(210).isSuccess());
    EXPECT_EQ(defaults->stringForKey("FlowUI.HSplit.x"), "210");

    testing::internal::CaptureStdout();
    // A second object on the same key finds the stored 210, so it prints nothing and ignores its
    // default.
    UserDefaultsJSON<double> again(120.0, "FlowUI.HSplit.x", defaults);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(again.get(), 210);
}

TEST_F(UserDefaultsJSONTest, EncodeFailureKeepsStoredAndShownValueAndReportsIt) {
    UserDefaultsJSON<double> width(1.0, "w", defaults);
    ASSERT_TRUE(width.set(2.0).isSuccess());
    testing::internal::CaptureStdout();
    // NaN has no JSON form, so neither the stored text nor the shown value moves from 2.
    auto failed = width.set(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("UserDefaultsJSON: ERROR"), std::string::npos);
    EXPECT_TRUE(failed.isFailure());
    EXPECT_EQ(width.get(), 2.0);
    EXPECT_EQ(defaults->stringForKey("w"), "2");
}

TEST_F(UserDefaultsJSONTest, UndecodableTextFallsBackAndStaysUntilReplaced) {
    // Valid JSON, but a string where an int is needed. The default 4 is shown without being
    // written over the stored text.
    defaults->set(platform::DefaultsValue(std::string("\"text\"")), "n");
    testing::internal::CaptureStdout();
    UserDefaultsJSON<int> number(4, "n", defaults);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("UserDefaultsJSON: ERROR"), std::string::npos);
    EXPECT_EQ(number.get(), 4);
    EXPECT_EQ(defaults->stringForKey("n"), "\"text\"");
}

}  // namespace
