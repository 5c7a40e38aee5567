// The main window's small pieces: button styles, the blinking key-cap background, the image
// switcher, the filler tile, the duration text and the share entry.

#include "app/mainwindow/BlinkingControlBg.h"
#include "app/mainwindow/ButtonStyles.h"
#include "app/mainwindow/FileTileEmpty.h"
#include "app/mainwindow/FilterButton.h"
#include "app/mainwindow/Oru.h"
#include "app/mainwindow/RRect2.h"
#include "app/mainwindow/TabAtnimationMod.h"
#include "Pavane/foundation/NamedColors.h"
#include "app/mainwindow/ImageSwitcherView.h"
#include "app/mainwindow/ShareMenuButton.h"
#include "app/mainwindow/WrappingRow.h"

#include "platform/testsupport/TempHome.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/LookSwitch.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>

#include <QImage>
#include <QLabel>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace {

using pavane::ButtonState;
using pavane::ColorScheme;

// A light-scheme label turns white as soon as the row is hovered or pressed, because it then sits
// on the accent face; in dark the label keeps the state's own foreground throughout.
TEST(MainWindowButtonStyles, MenuRowLabelAndFaceByScheme) {
    const QColor accent = lumbra::Oru::systemAccentColor();
    QColor pressedFace = accent;
    // The factor multiplies the accent's own alpha instead of replacing it, so an accent that is
    // already translucent gets fainter still: 1.0 becomes 0.7, 0.5 becomes 0.35.
    pressedFace.setAlphaF(accent.alphaF() * 0.7f);
    struct Row {
        ColorScheme scheme;
        bool hover, pressed;
        bool whiteLabel;
        QColor face;
    };
    // Pressed wins over hover for the face: the last row has both set and expects the fainter
    // accent, and the third shows that a press needs no hover to count.
    for (Row row : {Row{ColorScheme::light, false, false, false, Qt::transparent},
                    Row{ColorScheme::light, true, false, true, accent},
                    Row{ColorScheme::light, false, true, true, pressedFace},  // pressed, pointer gone
                    Row{ColorScheme::dark, true, false, false, accent},
                    Row{ColorScheme::dark, true, true, false, pressedFace}}) {
        ButtonState state;
        state.colorScheme = row.scheme;
        state.hover = row.hover;
        state.pressed = row.pressed;
        // A dark grey that is neither white nor plain black, so a label that ignored the
        // foreground could not match it by chance.
        state.foreground = QColor(30, 30, 30);
        SCOPED_TRACE(testing::Message() << int(row.scheme) << row.hover << row.pressed);
        EXPECT_EQ(lumbra::MenuBtnStyle::labelColor(state), row.whiteLabel ? QColor(Qt::white) : state.foreground);
        EXPECT_EQ(lumbra::MenuBtnStyle::faceColor(state), row.face);
    }
    ButtonState idle;
    EXPECT_EQ(lumbra::PellBtnStyle::faceColor(idle).alpha(), 0);
    idle.hover = true;
    const int hovered = lumbra::PellBtnStyle::faceColor(idle).alpha();
    // Hover stays set here, so the comparison is between hovered and hovered while pressed, the
    // order a real click goes through.
    idle.pressed = true;
    EXPECT_GT(lumbra::PellBtnStyle::faceColor(idle).alpha(), hovered);
    // The channels are 253, 151 and 1 over 256, not over 255. QColor keeps 16 bits a channel and
    // compares them all, so an 8-bit colour that looks the same is not equal: blue is stored as
    // 256 here, but as 257 from an integer 1.
    EXPECT_EQ(lumbra::BigButtonStyle::orange()->hoveredColor(), QColor::fromRgbF(0.98828125f, 0.58984375f, 0.00390625f));
}

// A filter button keeps its title shaped between paints; after each change that matters (the
// selection, the title, the font, the direction) it paints as a button made in that state.
TEST(MainWindowFilterButton, AKeptTitlePaintsAsAFreshButton) {
    platform::test::tempHome();
    platform::LookSwitch& look = platform::LookSwitch::shared();
    using Change = std::function<void(lumbra::FilterButton&)>;
    const auto make = [&] { return std::make_unique<lumbra::FilterButton>(QStringLiteral("Images"), QStringLiteral("photo"), nullptr, look); };
    const auto painted = [](lumbra::FilterButton& button) {
        // Both buttons get one fixed size before the grab, since images of different sizes are
        // never equal and size hints may change with title and font.
        button.resize(140, 26);
        return button.grab().toImage();
    };
    auto kept = make();
    (void)painted(*kept);  // its title shaped
    const struct {
        const char* what;
        Change change;
    } steps[] = {
        {"selected", [](lumbra::FilterButton& b) { b.setSelected(true); }},
        {"another title", [](lumbra::FilterButton& b) { b.setTitle(QStringLiteral("Documents")); }},
        {"another font", [](lumbra::FilterButton& b) { b.setFont(QFont(QStringLiteral("DejaVu Serif"))); }},
        {"right to left", [](lumbra::FilterButton& b) { b.setLayoutDirection(Qt::RightToLeft); }},
    };
    // The changes pile up on the kept button, so a fresh one must replay all of them so far,
    // before its first paint. At the third step it is selected, titled "Documents" and given the
    // serif font.
    std::vector<Change> made;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(*kept);
        made.push_back(step.change);
        auto fresh = make();
        for (const auto& change : made) change(*fresh);
        // The kept button was last painted in the previous step's state, so a shaped title that
        // outlived its change shows up as differing pixels.
        EXPECT_TRUE(painted(*kept) == painted(*fresh));
    }
}

// A row of fixed widgets (60, 40, and 50 aligned right, 10 apart, 5 between lines) at a table of
// widths: the lines they take, where each stands, and the height for the width.
TEST(MainWindowWrappingRow, ItemsWrapWholeAndTheRightAlignedOnesStandAtTheLinesEnd) {
    QWidget bar;
    auto* row = new lumbra::WrappingRow(&bar, 10, 5);
    QWidget* items[3];
    const QSize sizes[] = {{60, 20}, {40, 30}, {50, 20}};
    for (int i = 0; i < 3; ++i) {
        // The bar owns the items and stands on the stack, so nothing here is deleted by hand.
        items[i] = new QWidget(&bar);
        items[i]->setFixedSize(sizes[i]);
        row->addWidget(items[i]);
    }
    row->setAlignment(items[2], Qt::AlignRight);
    // 60 + 10 + 40 + 10 + 50 makes 170, and the tallest item gives the 30.
    EXPECT_EQ(row->sizeHint(), QSize(170, 30));
    EXPECT_EQ(row->minimumSize().width(), 60) << "the widest item";
    // At 169 the three items miss by one pixel, so the third starts a line at 30 + 5 = 35, with
    // its left at 169 - 50 = 119 and a total height of 35 + 20 = 55. In a 30 high line the 20 high
    // items sit (30 - 20) / 2 = 5 down. At 30 the right-aligned item would start at -20, and is
    // held at 0 instead.
    struct Case {
        int width, lines, height;
        QPoint at[3];
    } cases[] = {
        {200, 1, 30, {{0, 5}, {70, 0}, {150, 5}}},      // one line: the right one at the end, all centred
        {170, 1, 30, {{0, 5}, {70, 0}, {120, 5}}},      // just fits
        {169, 2, 55, {{0, 5}, {70, 0}, {119, 35}}},     // the third on a line of its own, at its end
        {90, 3, 80, {{0, 0}, {0, 25}, {40, 60}}},       // one a line
        {30, 3, 80, {{0, 0}, {0, 25}, {0, 60}}},        // narrower than an item: each keeps its size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(row->lineCount(c.width), c.lines);
        EXPECT_EQ(row->heightForWidth(c.width), c.height);
        row->setGeometry(QRect(0, 0, c.width, c.height));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(items[i]->geometry(), QRect(c.at[i], sizes[i])) << "item " << i;
        }
    }
    items[1]->hide();
    // One gap goes with the item: 60 + 10 + 50 = 120. The height falls to 20 because the hidden
    // item was the tall one.
    EXPECT_EQ(row->sizeHint(), QSize(120, 20)) << "a hidden item takes no room";
}

TEST(MainWindowBlinkingBackground, TicksBlinkOnlyInEditMode) {
    // The two differ only in the second argument, which picks the resting colour. The check after
    // each tick matters, as a colour that flipped would be back in place after an even number of
    // them.
    lumbra::BlinkingControlBg blue(false, true, 5, false, 500);
    lumbra::BlinkingControlBg grey(false, false, 5, false, 500);
    for (int i = 0; i < 3; ++i) {
        blue.tick();
        grey.tick();
        EXPECT_EQ(blue.targetColor(), lumbra::BlinkingControlBg::blue());
        EXPECT_EQ(grey.targetColor(), lumbra::BlinkingControlBg::grey());
    }
    // In edit mode forceStaticBg has no effect: the phase decides, and each tick flips it.
    grey.setEditMode(true);
    // Read after edit mode is on, and compared without naming the colour, so the test does not
    // depend on which phase comes first. Two ticks make a full cycle.
    const QColor first = grey.targetColor();
    grey.tick();
    EXPECT_NE(grey.targetColor(), first);
    grey.tick();
    EXPECT_EQ(grey.targetColor(), first);
}

TEST(MainWindowImageSwitcher, AlternatesOnlyWithAnimationAndWithoutReducedMotion) {
    lumbra::ImageSwitcherView still("Anim11", "Anim12", false);
    lumbra::ImageSwitcherView moving("Anim11", "Anim12", true);
    // Names are gathered after each tick, so the list starts with what the first tick brings, not
    // with what stood before it.
    std::vector<QString> shown;
    for (int i = 0; i < 4; ++i) {
        still.tick();
        moving.tick();
        EXPECT_EQ(still.shownName(), QStringLiteral("Anim12"));
        shown.push_back(moving.shownName());
    }
    EXPECT_EQ(shown, (std::vector<QString>{"Anim11", "Anim12", "Anim11", "Anim12"}));
    // This setting is shared by the whole process, so it has to be switched off again below or
    // later tests would run with reduced motion.
    platform::Appearance::shared().setReduceMotion(true);
    moving.tick();
    moving.tick();
    EXPECT_EQ(moving.shownName(), QStringLiteral("Anim12"));
    platform::Appearance::shared().setReduceMotion(false);
    EXPECT_TRUE(lumbra::ImageSwitcherView::bundleImage("NoSuchAsset").isNull());
    still.grab();  // a missing image draws nothing, and does not crash
}

TEST(MainWindowFillerTile, ShapesAndSilence) {
    const auto s = lumbra::FileTileEmpty::shapes(150);
    // The thumbnail is the 150 cell inset by 8 on every side: 150 - 16 = 134. The lines' frames
    // are centred before their inset, so the first starts at (150 - 120) / 2 + 4 = 19 and the
    // second at (150 - 100) / 2 + 6 = 31.
    EXPECT_EQ(s.thumbnail, QRectF(8, 8, 134, 134));
    EXPECT_EQ(s.line1, QRectF(19, 159, 112, 11));   // frame 120 x 19 at 155, inset 4
    EXPECT_EQ(s.line2, QRectF(31, 179, 88, 9));     // frame 100 x 21 at 173, inset 6
    lumbra::FileTileEmpty tile(150);
    EXPECT_GE(tile.sizeHint().height(), 173);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&tile);
    // An assertion that stops the test, because the lines after it dereference the pointer. The
    // interface belongs to Qt's accessibility cache and is not deleted here.
    ASSERT_NE(a11y, nullptr);
    EXPECT_TRUE(a11y->state().invisible);
    EXPECT_TRUE(a11y->text(QAccessible::Name).isEmpty());
}

// The silhouette is painted in the bundle's "Filler" colour of the cell's appearance.
TEST(MainWindowFillerTile, PaintedInTheFillerColourOfEachScheme) {
    for (auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark}) {
        lumbra::FileTileEmpty tile(150);
        // The scheme reaches the tile through its palette alone; no application-wide appearance is
        // changed, so it must be set before the colour is resolved.
        tile.setPalette(lumbra::Oru::schemePalette(scheme));
        tile.resize(tile.sizeHint());
        const QColor filler = pavane::namedColor("Filler").resolved(pavane::Appearance::of(&tile));
        EXPECT_EQ(lumbra::RRect2::fillColor(&tile), filler);
        // rgb() reports full opacity whatever the colour's alpha, so this compares the hue alone;
        // the translucency is checked on the painted pixel.
        EXPECT_EQ(filler.rgb(), scheme == platform::ColorScheme::dark ? QColor(Qt::white).rgb() : QColor(Qt::black).rgb());
        QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. Starting from transparent also means the alpha read
        // below comes from the tile's own painting.
        image.fill(Qt::transparent);
        tile.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // the shapes alone
        // The point lies well inside the thumbnail, which spans 8 to 142 both ways, away from its
        // antialiased edges.
        const QColor centre = image.pixelColor(75, 75).toRgb();
        // The shape is painted at 0.4 of the filler's alpha. The tolerance covers 8-bit storage,
        // where one step is about 0.004.
        EXPECT_NEAR(centre.alphaF(), filler.alphaF() * 0.4, 0.01);
        // A fully transparent premultiplied pixel has lost its colour and reads as black, which
        // would fail the dark case for no reason.
        if (centre.alpha() > 0) {
            EXPECT_EQ(centre.red() > 128, scheme == platform::ColorScheme::dark);
        }
    }
}

TEST(MainWindowTabAnimation, ContentHiddenUntilShownThenFadedInAndHiddenAgain) {
    QWidget parent;
    auto* content = new QLabel("page");
    auto* mod = lumbra::tabAtnimationMod(content);
    mod->setParent(&parent);
    EXPECT_TRUE(mod->isContentHidden());
    // isVisibleTo asks whether the content would show if mod did, so it is false because the
    // content itself is hidden, not merely because the parent is not on screen yet.
    EXPECT_FALSE(content->isVisibleTo(mod));
    EXPECT_EQ(mod->fade()->duration(), 100);
    EXPECT_EQ(mod->fade()->easingCurve().type(), QEasingCurve::InOutQuad);
    parent.show();
    EXPECT_FALSE(mod->isContentHidden());
    EXPECT_TRUE(content->isVisible());
    // No event loop runs between show() and this line, so the fade has not advanced and the
    // opacity is still its starting value.
    EXPECT_EQ(mod->contentOpacity(), 0.0);
    // Moving the animation's clock by hand makes the halfway point exact and spares the test a
    // real wait.
    mod->fade()->setCurrentTime(50);
    EXPECT_GT(mod->contentOpacity(), 0.0);
    EXPECT_LT(mod->contentOpacity(), 1.0);
    mod->fade()->setCurrentTime(100);
    EXPECT_EQ(mod->contentOpacity(), 1.0);
    parent.hide();
    EXPECT_TRUE(mod->isContentHidden());
    EXPECT_FALSE(content->isVisibleTo(mod));
    parent.show();  // each showing fades in anew
    EXPECT_EQ(mod->contentOpacity(), 0.0);
}

TEST(MainWindowDurationText, Table) {
    struct Row {
        double seconds;
        const char* text;
    };
    // Units start at the largest one reached and smaller ones follow even when zero, as in "1h 0m
    // 0s". Milliseconds appear only below a minute and when not zero, so 3723.4 loses its 400. A
    // negative value carries its sign on each part. NaN, infinity and a finite value as huge as
    // 1e300 give an empty text.
    for (Row row : {Row{1.5, "1s 500ms"}, Row{1.25, "1s 250ms"}, Row{60, "1m 0s"}, Row{125, "2m 5s"},
                    Row{3600, "1h 0m 0s"}, Row{3723.4, "1h 2m 3s"}, Row{0, "0s"}, Row{-1.5, "-1s -500ms"},
                    Row{std::numeric_limits<double>::quiet_NaN(), ""}, Row{INFINITY, ""}, Row{1e300, ""}}) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(lumbra::durationText(row.seconds).toStdString(), row.text);
    }
    // The parts alone, with the value's sign.
    using Parts = lumbra::DurationParts;
    // 3600 + 2 * 60 + 3 + 0.4: the parts keep the 400 milliseconds that the text leaves out at
    // this length.
    EXPECT_EQ(lumbra::durationParts(3723.4), (Parts{1, 2, 3, 400}));
    EXPECT_EQ(lumbra::durationParts(-1.5), (Parts{0, 0, -1, -500}));
    EXPECT_EQ(lumbra::durationParts(125), (Parts{0, 2, 5, 0}));
    // An unusable number yields no parts at all, which a caller can tell apart from a duration of
    // zero.
    EXPECT_FALSE(lumbra::durationParts(std::numeric_limits<double>::quiet_NaN()));
}

TEST(MainWindowShare, EmailArgumentsAreOneAttachPerFileWithoutAShell) {
    const auto args = lumbra::ShareMenuButton::emailArguments(
        {platform::URL::fileURLWithPath("/tmp/a b.txt", false), platform::URL::fileURLWithPath("/tmp/$(rm).png", false)});
    // Each path is one whole element after its own --attach, with no quoting added. The space does
    // not split the first name and the $( ) in the second stays literal text.
    EXPECT_EQ(args, (std::vector<std::string>{"--attach", "/tmp/a b.txt", "--attach", "/tmp/$(rm).png"}));
}

TEST(MainWindowShare, NothingToShareOrNoPanelShowsNothing) {
    QMenu menu;
    // The entry is added and can be triggered even with an empty list; it is the handler that
    // declines to open a picker. The temporary button lives until the end of this statement, so it
    // is still there during the trigger.
    lumbra::ShareMenuButton({}).addTo(menu)->trigger();
    EXPECT_EQ(lumbra::ShareMenuButton::activeSharePicker(), nullptr);
    // With files but without a main panel (no application delegate here) nothing is made either.
    const std::string path = platform::test::writeFile("Desktop/note.txt", "x");
    // The file really exists on disk, so the absent picker is down to the absent panel and not to
    // a bad path. The call goes straight to the method, without a menu.
    lumbra::ShareMenuButton({platform::URL::fileURLWithPath(path, false)}).showSharePicker();
    EXPECT_EQ(lumbra::ShareMenuButton::activeSharePicker(), nullptr);
}

}  // namespace
