/*
 * Parses tables of named colours from JSON and resolves them for a light or a dark appearance. A
 * faulty entry is left out, JSON that cannot be read still gives a table to query, and a name not
 * in the table resolves to a transparent colour. The last test reads the shared table instead of a
 * sample.
 */
#include "Pavane/foundation/NamedColors.h"

#include <gtest/gtest.h>

using pavane::Appearance;
using pavane::NamedColors;

namespace {

const Appearance namedLight(Appearance::aqua);
const Appearance namedDark(Appearance::darkAqua);

TEST(PavaneNamedColorsTest, EntriesResolvePerScheme) {
    // The light value of broken has five digits, and nodark has a number for dark, which drops the
    // entry even though its light colour is well formed.
    auto table = NamedColors::parse(R"({
        "plate":  { "light": "#FF8000", "dark": "#000080" },
        "faint":  { "light": "000000", "dark": "#FFFFFF", "opacity": 0.25 },
        "own":    { "light": "#11223380" },
        "broken": { "light": "#12345" },
        "nodark": { "light": "#00FF00", "dark": 7 }
    })", "sample");

    const QColor light = table.color("plate").resolved(namedLight);
    EXPECT_EQ(light, QColor(255, 128, 0));
    EXPECT_EQ(table.color("plate").resolved(namedDark), QColor(0, 0, 128));
    // QColor stores opacity in whole steps, so 0.25 comes back slightly off and needs a tolerance.
    EXPECT_NEAR(table.color("faint").resolved(namedDark).alphaF(), 0.25, 1e-3);
    // An entry without a dark value keeps its light one; "#RRGGBBAA" carries its own opacity.
    EXPECT_EQ(table.color("own").resolved(namedDark), QColor(0x11, 0x22, 0x33, 0x80));
    // Entries that do not parse are left out rather than drawn black.
    EXPECT_FALSE(table.contains("broken"));
    EXPECT_FALSE(table.contains("nodark"));
}

TEST(PavaneNamedColorsTest, UnknownNameIsTransparentAndReportedOnce) {
    auto table = NamedColors::parse("{}", "empty");
    EXPECT_EQ(table.color("nothing").resolved(namedLight).alpha(), 0);
    EXPECT_EQ(table.color("nothing").resolved(namedDark).alpha(), 0);
    EXPECT_EQ(table.reportedUnknown(), QSet<QString>{"nothing"});

    auto garbage = NamedColors::parse("[1, 2", "garbage");
    EXPECT_FALSE(garbage.contains("mainColor"));
}

TEST(PavaneNamedColorsTest, MainBundleDefinesTheColoursTheControlsUse) {
    for (const char* name : {"mainColor", "lightShadow", "darkShadow", "Filler"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(NamedColors::shared().contains(name));
        // An unknown name would resolve to opacity 0, so this also catches a name the table lacks.
        EXPECT_GT(pavane::namedColor(name).resolved(namedLight).alpha(), 0);
    }
}

}  // namespace
