/*
 * Runs format strings through formatLocalized. A conversion it knows takes its argument, and one
 * it does not know, or has no argument for, stays in the text as written.
 */
#include "Pavane/foundation/LocalizedFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pavane::formatLocalized;
using pavane::LocalizedArg;

TEST(LocalizedFormatTests, KnownConversionsAndEverythingElseAsItStands) {
    struct Case {
        const char* format;
        std::vector<LocalizedArg> args;
        const char* expected;
    };
    // Numbered conversions do not move the running count, so the plain %@ in the fourth case still
    // takes argument 1. Under %d a string goes in whole and a double loses its fraction, 2.75
    // becoming 2. Numbers count from 1, so %0$@ stays as text.
    const Case cases[] = {
        {"About %@", {"Lumbra"}, "About Lumbra"},
        {"%@ and %@", {"a", "b"}, "a and b"},
        {"%2$@ before %1$@", {"a", "b"}, "b before a"},
        {"%1$@, %@, %1$@", {"a", "b"}, "a, a, a"},
        {"%d files, %ld folders", {3, int64_t(4)}, "3 files, 4 folders"},
        {"%lld / %u / %lu / %i", {int64_t(-5), 6u, 7ul, 8}, "-5 / 6 / 7 / 8"},
        {"%d of text", {"12abc"}, "12abc of text"},
        {"%d of a double, %@ of it", {2.75, 2.75}, "2 of a double, 2.75 of it"},
        {"100%% sure", {"x"}, "100% sure"},
        {"%s %n %@", {"X"}, "%s %n X"},
        {"%5.2f %x %p %@", {"Y"}, "%5.2f %x %p Y"},
        {"more %@ than %@", {"one"}, "more one than %@"},
        {"%0$@ %9$@ %1$@", {"a"}, "%0$@ %9$@ a"},
        {"trailing %", {"a"}, "trailing %"},
        {"%l", {"a"}, "%l"},
        {"%", {}, "%"},
        {"%@", {}, "%@"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatLocalized(c.format, c.args), c.expected);
    }
}

TEST(LocalizedFormatTests, ArgumentTextIsNeverReadAsAFormat) {
    // Inserted text is not scanned again: the first argument's own %@ stays, and b goes to the
    // format's second %@.
    EXPECT_EQ(formatLocalized("%@ then %@", {"%@ %n %s %%", "b"}), "%@ %n %s %% then b");
}

}  // namespace
