// The desktop's named colours follow the colour scheme in effect at every read.

#include "app/mainwindow/Oru.h"
#include "app/mainwindow/SystemColors.h"
#include "app/base/ThemeViewModel.h"

#include <gtest/gtest.h>

namespace {

using lumbra::Appearance;
using lumbra::Oru;

// Applies the light and then the dark theme and compares each named colour with its source: fixed
// values for the hues, the current palette for the roles. The theme is shared by the process, so
// it is set back to the system's after the test.
class SystemColorsTest : public ::testing::Test {
protected:
    void TearDown() override { lumbra::ThemeViewModel::shared().apply(Appearance::system); }
};

TEST_F(SystemColorsTest, HuesComeFromTheTableAndRolesFromTheSchemesPalette) {
    struct Case {
        Appearance theme;
        QColor red, green;
    };
    // Red's green channel goes from 59 to 69 between the passes, so a colour kept from the light
    // pass fails in the dark one.
    for (const Case& c : {Case{Appearance::light, QColor(255, 59, 48), QColor(52, 199, 89)},
                          Case{Appearance::dark, QColor(255, 69, 58), QColor(48, 209, 88)}}) {
        lumbra::ThemeViewModel::shared().apply(c.theme);
        // Read after the theme is applied, since a palette taken earlier would hold the previous
        // scheme's colours.
        const QPalette palette = Oru::currentPalette();
        // Both passes share the same checks, so a failure needs the scheme's name to tell them
        // apart.
        SCOPED_TRACE(c.theme == Appearance::light ? "light" : "dark");
        EXPECT_EQ(lumbra::systemRedColor(), c.red);
        EXPECT_EQ(lumbra::systemGreenColor(), c.green);
        EXPECT_EQ(lumbra::labelColor(), palette.color(QPalette::WindowText));
        EXPECT_EQ(lumbra::textBackgroundColor(), palette.color(QPalette::Base));
        EXPECT_EQ(lumbra::controlAccentColor(), palette.color(QPalette::Highlight));
        EXPECT_EQ(lumbra::linkColor(), palette.color(QPalette::Link));
        EXPECT_EQ(lumbra::placeholderTextColor(), palette.color(QPalette::PlaceholderText));
        EXPECT_EQ(lumbra::windowBackgroundColor(), palette.color(QPalette::Window));
        EXPECT_EQ(lumbra::disabledControlTextColor(), palette.color(QPalette::Disabled, QPalette::ButtonText));
        // The label tiers are the label colour, fainter each step.
        EXPECT_EQ(lumbra::secondaryLabelColor().rgb(), lumbra::labelColor().rgb());
        // Strictly less: two tiers of equal alpha fail.
        EXPECT_LT(lumbra::tertiaryLabelColor().alphaF(), lumbra::secondaryLabelColor().alphaF());
        EXPECT_LT(lumbra::quaternaryLabelColor().alphaF(), lumbra::tertiaryLabelColor().alphaF());
        EXPECT_EQ(lumbra::alternatingContentBackgroundColors(),
                  (std::vector<QColor>{palette.color(QPalette::Base), palette.color(QPalette::AlternateBase)}));
    }
}

}  // namespace
