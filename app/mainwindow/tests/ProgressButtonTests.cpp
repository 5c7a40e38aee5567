// The footer's indexing button: its face, its style, the hint popover and its fades.

#include "app/mainwindow/ButtonStyles.h"
#include "app/mainwindow/ProgressButtonNew.h"
#include "app/base/ThemeViewModel.h"
#include "app/uicommon/AppLanguage.h"

#include "Pavane/controls/buttons/StyledButton.h"
#include "Pavane/foundation/Localization.h"
#include "Pavane/foundation/PopoverButtons.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <QLabel>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

using lumbra::ProgressButtonNew;

// Puts the indexing button in a footer widget and drives it through stages, clicks, and changes of
// theme and language, checking what shows after each. Two kinds of time are stepped by hand: the
// face's start waits for the manual clock and a drained main queue, while the fades are moved by
// setting the animation's own time. Theme and language belong to the process, so each test hands
// them back on its way out.
class ProgressButtonTest : public ::testing::Test {
protected:
    // Without this a later test would start in the light scheme or in German. The drain comes
    // last, so that work queued by the two resets runs while the fixture's members still exist.
    void TearDown() override {
        lumbra::ThemeViewModel::shared().apply(lumbra::Appearance::system);
        lumbra::AppLanguage::shared().set(std::nullopt);
        platform::test::drainMainQueue();
    }
    platform::ScopedManualClock clock;
    platform::Appearance appearance{false};
    // Declared last and so destroyed first: it deletes the button, its child, while the appearance
    // and the clock are still there.
    QWidget footer;
};

TEST_F(ProgressButtonTest, TheFaceTurnsFromShortlyAfterShowingInTheSchemesColour) {
    auto* button = new ProgressButtonNew(&footer, appearance);
    EXPECT_TRUE(dynamic_cast<const lumbra::PellBtnStyle*>(button->button()->buttonStyle().get()));
    EXPECT_EQ(button->face()->text().toStdString(), pavane::localized("main_window_updating_notification"));
    EXPECT_EQ(button->face()->accessibleName().toStdString(), pavane::localized("main_window_analyzing"));
    footer.show();
    EXPECT_TRUE(button->isHidden());  // nothing before a stage shows it
    button->setStage({true, 0.7, "any message"});
    EXPECT_FALSE(button->isHidden());
    EXPECT_FALSE(button->face()->isAnimating());
    // The face starts only once time has moved: at 0 s it is still, and by 0.05 s the start is due
    // and the drain lets it run.
    clock.clock().advanceSeconds(0.05);
    platform::test::drainMainQueue();
    EXPECT_TRUE(button->face()->isAnimating());

    lumbra::ThemeViewModel::shared().apply(lumbra::Appearance::dark);
    EXPECT_EQ(lumbra::BtnInterface::glyphColor(), QColor(Qt::yellow));
    lumbra::ThemeViewModel::shared().apply(lumbra::Appearance::light);
    EXPECT_EQ(lumbra::BtnInterface::glyphColor(), QColor(Qt::red));
}

TEST_F(ProgressButtonTest, AClickTogglesTheHintMadeInTheLanguageOfEachOpening) {
    auto* button = new ProgressButtonNew(&footer, appearance);
    footer.show();
    button->setStage({true, 0, ""});
    button->button()->click();
    ASSERT_TRUE(button->isPopoverShown());
    EXPECT_EQ(button->popover()->edge(), pavane::Edge::bottom);
    auto* hint = button->popover()->findChild<QWidget*>("updatingHint");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->width(), ProgressButtonNew::hintWidth);
    button->button()->click();
    EXPECT_FALSE(button->isPopoverShown());

    // Changed while the popover is closed, so the next opening has to build its texts in German.
    lumbra::AppLanguage::shared().set(std::string("de"));
    platform::test::drainMainQueue();
    button->togglePopover();
    ASSERT_TRUE(button->isPopoverShown());
    QStringList texts;
    for (auto* label : button->popover()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromStdString(pavane::localized("main_window_updating_hint_header", std::string("de"), {}))));
    EXPECT_EQ(button->face()->text().toStdString(), pavane::localized("main_window_updating_notification", std::string("de"), {}));
}

TEST_F(ProgressButtonTest, ItFadesInAndOutAndTheHintGoesWithIt) {
    auto* button = new ProgressButtonNew(&footer, appearance);
    footer.show();
    button->setStage({true, 0, ""});
    ASSERT_EQ(button->fade()->state(), QAbstractAnimation::Running);
    // Jumps to the end of the fade-in, so the later fade-out starts from a fully shown button
    // without any real waiting.
    button->fade()->setCurrentTime(ProgressButtonNew::fadeMs);
    button->togglePopover();
    ASSERT_TRUE(button->isPopoverShown());

    button->setStage({false, 0, ""});
    EXPECT_FALSE(button->isPopoverShown());
    EXPECT_FALSE(button->isHidden());  // still fading out
    // The button hides only when the fade-out reaches its end, whereas the popover closed as soon
    // as the stage ended.
    button->fade()->setCurrentTime(ProgressButtonNew::fadeMs);
    EXPECT_TRUE(button->isHidden());
}

}  // namespace
