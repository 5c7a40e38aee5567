// The release-notes window and its views: opening, reuse, size, Esc, language, tear-down; the
// language filter, section looks, paragraphs, the markdown label and the media sizes.

#include "app/onboarding/ReleaseSectionView.h"
#include "app/onboarding/ReleaseView.h"
#include "app/onboarding/TightAttributedLabel.h"
#include "app/onboarding/WhatsNewMediaButton.h"
#include "Pavane/foundation/CustomPopover.h"
#include "app/onboarding/WhatsNewView.h"
#include "app/onboarding/WhatsNewWindow.h"

#include "Pavane/foundation/Localization.h"
#include "platform/core/Logger.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/LoopingVideoView.h"
#include "platform/ui/MediaPlayback.h"
#include "platform/ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <filesystem>

namespace {

using lumbra::ReleaseItem;
using lumbra::ReleaseSection;
using lumbra::ReleaseSectionView;
using lumbra::ReleaseView;
using lumbra::TightAttributedLabel;
using lumbra::WhatsNewMediaPopover;
using lumbra::WhatsNewWindow;

// Sends the press and release straight to the widget, without regard to keyboard focus. sendEvent
// returns after the event has been handled, so direct effects are visible at once; what a handler
// puts on the main queue still needs draining.
void pressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The point is in the widget's own coordinates and is mapped to the screen for the event. The
// release carries NoButton as its set of held buttons, because by then the left one is up.
void click(QWidget* widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Returns a copy, so each window or view gets a list of its own and the embedded one stays as it
// is.
std::vector<lumbra::Release> someReleases() { return lumbra::embeddedWhatsNewData().releases; }

// Covers the one window that WhatsNewWindow keeps behind static functions. Since a further show()
// reuses an open window, each test must leave none behind, or the next would get the old window
// with the old list. English is forced because titles are compared literally.
class WhatsNewWindowTest : public ::testing::Test {
protected:
    void SetUp() override { pavane::setForceCurrentLocale(std::string("en")); }
    void TearDown() override {
        // Closes first, then runs what closing has put on the main queue and in Qt's event queue,
        // and gives up the forced language last, so leftover work still sees the language the test
        // ran in.
        WhatsNewWindow::close();
        platform::test::drainMainQueue();
        QApplication::processEvents();
        pavane::setForceCurrentLocale(std::nullopt);
    }
};

TEST_F(WhatsNewWindowTest, NoReleasesOpensNothing) {
    platform::ScopedLogCapture logs;
    WhatsNewWindow::show({});
    EXPECT_EQ(WhatsNewWindow::window(), nullptr);
    EXPECT_TRUE(logs.contains("No releases to display, skipping window"));
}

TEST_F(WhatsNewWindowTest, OpensOnceAndAFurtherShowOnlyBringsItForward) {
    platform::ScopedLogCapture logs;
    WhatsNewWindow::show(someReleases());
    platform::Window* window = WhatsNewWindow::window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->identifier(), QStringLiteral("wnd_WhatsNew"));
    EXPECT_EQ(window->title(), QStringLiteral("What’s New"));
    // Equal widths in the minimum and the maximum are what fix the width at 500, while the height
    // can move between 560 and 1000.
    EXPECT_EQ(window->minimumSize(), QSize(500, 560));
    EXPECT_EQ(window->maximumSize(), QSize(500, 1000));
    EXPECT_EQ(window->level(), platform::WindowLevel::floating);
    EXPECT_TRUE(logs.contains("Window shown with 3 releases"));
    // Both exist while the window is open; the closing test checks that they go away with it.
    EXPECT_TRUE(WhatsNewWindow::hasKeyMonitor());
    EXPECT_TRUE(WhatsNewWindow::hasLanguageObserver());

    // Passes a list of one release on purpose: had it been applied, one ReleaseView would be left
    // instead of three.
    WhatsNewWindow::show({someReleases().back()});
    EXPECT_EQ(WhatsNewWindow::window(), window);
    EXPECT_EQ(window->findChildren<ReleaseView*>().size(), 3);  // the new list is not applied
    WhatsNewWindow::show({});                                    // nor is an empty one
    EXPECT_EQ(WhatsNewWindow::window(), window);
}

// Follows a close from the button in the view to the destroyed window. The monitor and the
// observer must be gone too, or they would go on reacting for a window that no longer exists.
TEST_F(WhatsNewWindowTest, ClosingTearsDownAndTheNextShowBuildsANewWindow) {
    WhatsNewWindow::show(someReleases());
    // A QPointer turns null when its object is destroyed, so it can be checked after the close,
    // where a plain pointer would dangle.
    QPointer<platform::Window> first = WhatsNewWindow::window();
    // The view's close button closes it.
    auto* close = first->findChild<QPushButton*>(QStringLiteral("whatsnew.close"));
    ASSERT_NE(close, nullptr);
    close->click();
    platform::test::drainMainQueue();
    QApplication::processEvents();
    // Objects given to deleteLater() are not destroyed by processEvents() when no event loop is
    // running, so their deletion is delivered explicitly. Without this line first could still be
    // set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(WhatsNewWindow::window(), nullptr);
    EXPECT_FALSE(WhatsNewWindow::hasKeyMonitor());
    EXPECT_FALSE(WhatsNewWindow::hasLanguageObserver());
    EXPECT_TRUE(first.isNull());

    // One release this time: the count of one view proves that the window was built from the new
    // list and not brought back with the old three.
    WhatsNewWindow::show({someReleases().front()});
    ASSERT_NE(WhatsNewWindow::window(), nullptr);
    EXPECT_EQ(WhatsNewWindow::window()->findChildren<ReleaseView*>().size(), 1);
}

// The proposed width is ignored and the height is clamped: 800 x 700 becomes 500 x 700, a height
// of 200 is raised to 560, and 5000 is cut to 1000.
TEST_F(WhatsNewWindowTest, TheWidthStaysAndTheHeightKeepsItsRange) {
    const std::pair<QSize, QSize> cases[] = {
        {{800, 700}, {500, 700}}, {{300, 200}, {500, 560}}, {{500, 5000}, {500, 1000}}, {{500, 560}, {500, 560}}};
    for (const auto& [proposed, expected] : cases) EXPECT_EQ(WhatsNewWindow::constrainedSize(proposed), expected);
}

TEST_F(WhatsNewWindowTest, ALanguageChangeRetitlesTheOpenWindow) {
    WhatsNewWindow::show(someReleases());
    pavane::setForceCurrentLocale(std::string("de"));
    // The language is switched before the notification goes out, since the title is looked up in
    // the language in force. The title is read after the main queue has been drained, so that an
    // update passed through the queue has arrived.
    platform::NotificationCenter::defaultCenter().post("lbLanguageDidChange");
    platform::test::drainMainQueue();
    EXPECT_EQ(WhatsNewWindow::window()->title(), QStringLiteral("Neuigkeiten"));
}

// Esc arrives twice, first while another window is key and then while the notes window is. Without
// that condition, Esc meant for some other window of the program would close the notes.
TEST_F(WhatsNewWindowTest, EscClosesOnlyWhileTheWindowIsKey) {
    WhatsNewWindow::show(someReleases());
    platform::Window* window = WhatsNewWindow::window();
    platform::Window other(QSize(200, 200));
    other.makeKeyAndOrderFront();
    QApplication::setActiveWindow(&other);
    // Whether a window can become key depends on the Qt platform plugin. Where it cannot, the
    // first half would prove nothing, so the test is skipped and not failed.
    if (!other.isKeyWindow()) GTEST_SKIP() << "this platform plugin does not activate windows";
    pressKey(&other, Qt::Key_Escape);
    platform::test::drainMainQueue();
    EXPECT_EQ(WhatsNewWindow::window(), window);

    QApplication::setActiveWindow(window);
    ASSERT_TRUE(window->isKeyWindow());
    pressKey(window, Qt::Key_Escape);
    platform::test::drainMainQueue();
    EXPECT_EQ(WhatsNewWindow::window(), nullptr);
}

// A listed code matches itself or itself followed by a hyphen and a region. So "de" lets "de-AT"
// through but not "deu", which merely starts with the same letters, and not "DE". An item without
// a language list passes for every code.
TEST(WhatsNewViews, TheLanguageFilterTakesTheCodeAndItsRegionsCaseSensitively) {
    ReleaseItem item;
    item.onlyForLanguages = std::vector<std::string>{"de"};
    const std::pair<std::string, bool> cases[] = {{"de", true}, {"de-AT", true}, {"en", false}, {"DE", false}, {"deu", false}};
    for (const auto& [code, passes] : cases) EXPECT_EQ(ReleaseView::passesLanguageFilter(item, code), passes) << code;
    EXPECT_TRUE(ReleaseView::passesLanguageFilter(ReleaseItem{}, "xx"));

    // When no item is left the whole section comes back as nullopt, not as a section with an empty
    // list, so the caller can leave out its heading as well. With one item left, the section keeps
    // just that one.
    ReleaseSection onlyGerman{"New", {item, item}};
    EXPECT_FALSE(ReleaseView::filteredSection(onlyGerman, "en"));
    ReleaseSection mixed{"New", {item, ReleaseItem{}}};
    ASSERT_TRUE(ReleaseView::filteredSection(mixed, "en"));
    EXPECT_EQ(ReleaseView::filteredSection(mixed, "en")->items.size(), 1u);
}

TEST(WhatsNewViews, AnEmptySectionIsNotShownAtAll) {
    pavane::setForceCurrentLocale(std::string("en"));
    ReleaseItem german;
    german.titleValue = {{{"de", "Nur Deutsch"}}};
    german.onlyForLanguages = std::vector<std::string>{"de"};
    // The first section holds nothing but a German item and the second an item open to all. In
    // English a single section view must be built, and it must be the second, so no heading
    // without entries appears.
    lumbra::Release release{"9.9", "1", "d", "t", std::nullopt, {{"Fixes", {german}}, {"New", {ReleaseItem{}}}}};
    ReleaseView view(release, platform::ColorScheme::light);
    const auto sections = view.findChildren<ReleaseSectionView*>();
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0]->section().title, "New");
    pavane::setForceCurrentLocale(std::nullopt);
}

// Known kinds take their heading from the localization, whatever the case of the title in the
// data; an unknown title is shown as it stands. Security deliberately has no accent of its own
// here: it must match the one for new features in both colour schemes.
TEST(WhatsNewViews, SectionTitlesAndAccents) {
    pavane::setForceCurrentLocale(std::string("en"));
    EXPECT_EQ(ReleaseSectionView::displayTitle({"BUG FIXES", {}}), pavane::localizedQString("whatsnew_section_fixes"));
    EXPECT_EQ(ReleaseSectionView::displayTitle({"Odds and Ends", {}}), QStringLiteral("Odds and Ends"));
    for (auto scheme : {platform::ColorScheme::light, platform::ColorScheme::dark})
        EXPECT_EQ(ReleaseSectionView::sectionColor(lumbra::ReleaseSectionKind::security, scheme),
                  ReleaseSectionView::sectionColor(lumbra::ReleaseSectionKind::newFeatures, scheme));
    EXPECT_EQ(ReleaseSectionView::sectionColor(lumbra::ReleaseSectionKind::fixes, platform::ColorScheme::light),
              QColor::fromRgbF(0, 0.45f, 0.15f));
    pavane::setForceCurrentLocale(std::nullopt);
}

TEST(WhatsNewViews, DescriptionsSplitAtBlankLinesOnlyAndTheLastItemHasNoPadding) {
    EXPECT_EQ(ReleaseSectionView::paragraphs("one\n\ntwo").size(), 2u);
    EXPECT_EQ(ReleaseSectionView::paragraphs("one\ntwo").size(), 1u);
    // A separator at the end still splits: "a", "b" and an empty third paragraph. The empty one is
    // kept, so a text that ends in a blank line gets one paragraph more.
    EXPECT_EQ(ReleaseSectionView::paragraphs("a\n\nb\n\n").size(), 3u);
    ReleaseItem described;
    described.descriptionValue = lumbra::LocalizedString{{{"en", "x"}}};
    // 18 below an item with a description, 10 below a bare title. Being last wins over both, so
    // the described item gets 0 there.
    EXPECT_EQ(ReleaseSectionView::itemBottomPadding(described, false), 18);
    EXPECT_EQ(ReleaseSectionView::itemBottomPadding(ReleaseItem{}, false), 10);
    EXPECT_EQ(ReleaseSectionView::itemBottomPadding(described, true), 0);
}

// Nothing but a stored boolean false turns the setting off. A missing value, the text "no" and the
// number 0 are not that, so they leave the solid background on.
TEST(WhatsNewViews, TheUsersReduceTransparencyIsOnUnlessStoredAsFalse) {
    EXPECT_TRUE(lumbra::WhatsNewView::userReduceTransparency(std::nullopt));
    EXPECT_TRUE(lumbra::WhatsNewView::userReduceTransparency(platform::DefaultsValue(true)));
    EXPECT_FALSE(lumbra::WhatsNewView::userReduceTransparency(platform::DefaultsValue(false)));
    EXPECT_TRUE(lumbra::WhatsNewView::userReduceTransparency(platform::DefaultsValue("no")));
    EXPECT_TRUE(lumbra::WhatsNewView::userReduceTransparency(platform::DefaultsValue(std::int64_t{0})));
}

// Starts from a defaults file of its own with nothing stored, where the background has to be
// solid, and then changes the setting while the view is alive.
TEST(WhatsNewViews, AFreshInstallHasTheSolidBackgroundAndReturnCloses) {
    platform::UserDefaults defaults(platform::test::tempHome() + "/.config/whatsnew-view/defaults.json");
    platform::Appearance appearance(false);
    int dismissed = 0;
    // The first callback is the one that closes; it only counts here, so the view stays usable
    // after Return. The second is not looked at in this test.
    lumbra::WhatsNewView view(someReleases(), [&] { ++dismissed; }, [] {}, appearance, defaults);
    EXPECT_TRUE(view.usesSolidBackground());
    EXPECT_EQ(view.backgroundColor(), lumbra::WhatsNewView::solidBackground(appearance.colorScheme()));
    // The view is not told directly: it follows the change in the defaults, and that reaches it
    // once the main queue has run.
    defaults.set(platform::DefaultsValue(false), "reduceTransparency");
    platform::test::drainMainQueue();
    EXPECT_FALSE(view.usesSolidBackground());

    view.show();
    pressKey(view.findChild<QPushButton*>(QStringLiteral("whatsnew.close")), Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
}

// What a plain word-wrapped label of the same text and font needs at a width.
int plainLabelHeight(const QLabel& label, int width) {
    QLabel plain(label.text());
    plain.setFont(label.font());
    plain.setWordWrap(true);
    // Set after the text but before measuring. Plain text keeps Qt from guessing: a title with
    // angle brackets would otherwise be laid out as rich text and come out at another height.
    plain.setTextFormat(Qt::PlainText);
    return plain.heightForWidth(width);
}

// The columns' size hints leave the height to the layouts: every paragraph and item title still
// gets exactly the height it needs at the width it is given, and the scroll range covers the whole
// list, at the window's smallest and largest heights.
TEST(WhatsNewViews, EveryParagraphGetsItsHeightAndTheScrollRangeCoversTheList) {
    platform::UserDefaults defaults(platform::test::tempHome() + "/.config/whatsnew-layout/defaults.json");
    platform::Appearance appearance(false);
    lumbra::WhatsNewView view(someReleases(), [] {}, [] {}, appearance, defaults);
    auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("whatsNewScroll"));
    ASSERT_NE(scroll, nullptr);
    QWidget* list = scroll->widget();
    view.show();
    // The two ends of the window's height range. The width is the same in both, so the texts wrap
    // alike and what differs is how much height the layout has to hand out, which is where labels
    // could be squeezed or stretched.
    for (int height : {WhatsNewWindow::minHeight, WhatsNewWindow::maxHeight}) {
        view.resize(WhatsNewWindow::width, height);
        // Lets the pending layout work finish; the sizes read below would otherwise be those from
        // before the resize.
        QApplication::processEvents();
        const auto labels = list->findChildren<TightAttributedLabel*>();
        ASSERT_FALSE(labels.isEmpty());
        for (const TightAttributedLabel* label : labels) {
            EXPECT_GT(label->width(), 0);
            // Equality, not a minimum: a label that is too low cuts off its last line, and one
            // that is too high opens a gap below the paragraph.
            EXPECT_EQ(label->height(), label->heightForWidth(label->width())) << label->markdown().toStdString();
            // Maps the label's lower edge into the list's coordinates. An edge below the list's
            // own height would lie outside the scrolled content and could not be reached.
            EXPECT_LE(label->mapTo(list, QPoint(0, label->height())).y(), list->height());
        }
        const auto titles = list->findChildren<QLabel*>(QStringLiteral("itemTitle"));
        ASSERT_FALSE(titles.isEmpty());
        for (const QLabel* title : titles)
            EXPECT_EQ(title->height(), plainLabelHeight(*title, title->width())) << title->text().toStdString();
        EXPECT_EQ(list->height(), list->heightForWidth(list->width()));
        // The furthest scroll position puts the list's end at the lower edge of the viewport. For
        // example, a list 1500 high in a viewport of 500 has a maximum of 1000; less would hide
        // the end, more would scroll into nothing.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), list->height() - scroll->viewport()->height());
    }
    // A title whose font changes after it was measured is measured afresh.
    auto* title = list->findChild<QLabel*>(QStringLiteral("itemTitle"));
    const int width = title->width();
    // Asks for the height once before the font changes, so an answer that was kept from this call
    // and returned again would be caught.
    const int before = title->heightForWidth(width);
    QFont bigger = title->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 2);
    title->setFont(bigger);
    EXPECT_GT(title->heightForWidth(width), before);
    // Being larger is not enough: the new height must be the one a plain label with the doubled
    // font needs.
    EXPECT_EQ(title->heightForWidth(width), plainLabelHeight(*title, width));
}

// ---- Markdown label

TightAttributedLabel::Style labelStyle() {
    // The bold colour stays unset and the type size keeps its default, under which the font stays
    // at 12 points. Tests that need either one change their own copy.
    TightAttributedLabel::Style style;
    style.lineHeightMultiple = 1.35;
    style.baseFontSize = 12;
    style.textColor = QColor(10, 10, 10);
    style.linkColor = QColor(0, 0, 200);
    return style;
}

// The colour and weight of the character at `index` of the drawn text.
std::pair<QColor, int> charLook(const TightAttributedLabel& label, int index) {
    // QTextCursor takes a document it may change, hence the cast; the cursor is only read from
    // here. A cursor reports the format of the character before its position, so it is moved one
    // step past the index to get the character at the index itself.
    QTextCursor cursor(const_cast<QTextDocument*>(&label.document()));
    cursor.setPosition(index);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat format = cursor.charFormat();
    return {format.foreground().color(), format.font().weight()};
}

// The positions count in the drawn text, where the asterisks are gone: "Press " fills 0 to 5, so 6
// is the E of Enter, and 13 is the o of "to", after the bold run.
TEST(WhatsNewMarkdownLabel, BoldRunsTakeTheBoldFontAndColourTheRestTheTextColour) {
    auto style = labelStyle();
    style.boldColor = QColor(200, 150, 0);
    TightAttributedLabel label("Press **Enter** to rename", style);
    EXPECT_EQ(label.plainText(), QStringLiteral("Press Enter to rename"));
    EXPECT_EQ(charLook(label, 6), std::make_pair(QColor(200, 150, 0), int(QFont::Bold)));
    EXPECT_EQ(charLook(label, 0), std::make_pair(QColor(10, 10, 10), int(QFont::Normal)));
    EXPECT_EQ(charLook(label, 13), std::make_pair(QColor(10, 10, 10), int(QFont::Normal)));

    // Without a bold colour the run keeps its weight and takes the text colour. setStyle() has to
    // restyle the text already in the label, as no new text is set.
    style.boldColor.reset();
    label.setStyle(style);
    EXPECT_EQ(charLook(label, 6), std::make_pair(QColor(10, 10, 10), int(QFont::Bold)));
}

// The point size is the base size times the factor of the type size: 12 x 1 at the default and 12
// x 2 = 24 at accessibility3. The table fixes the factors at both ends and in between.
TEST(WhatsNewMarkdownLabel, TheFontScalesWithTheTypeSize) {
    auto style = labelStyle();
    TightAttributedLabel label("x", style);
    EXPECT_DOUBLE_EQ(label.font().pointSizeF(), 12);
    style.dynamicTypeSize = lumbra::DynamicTypeSize::accessibility3;
    label.setStyle(style);
    EXPECT_DOUBLE_EQ(label.font().pointSizeF(), 24);
    const std::pair<lumbra::DynamicTypeSize, double> factors[] = {
        {lumbra::DynamicTypeSize::xSmall, 0.85}, {lumbra::DynamicTypeSize::large, 1.0},
        {lumbra::DynamicTypeSize::xxxLarge, 1.3}, {lumbra::DynamicTypeSize::accessibility5, 2.6}};
    for (const auto& [size, factor] : factors) EXPECT_DOUBLE_EQ(lumbra::dynamicTypeFactor(size), factor);
}

TEST(WhatsNewMarkdownLabel, LinksAreColouredClickableAndEachIsAnAccessibleChild) {
    TightAttributedLabel label("See [one](https://example.org/a) and [two](https://example.org/b).", labelStyle());
    // Gives the label a real size first, since the frames of the links come from the text laid out
    // at the label's width.
    label.resize(400, label.heightForWidth(400));
    EXPECT_EQ(charLook(label, 4).first, QColor(0, 0, 200));
    EXPECT_EQ(charLook(label, 0).first, QColor(10, 10, 10));

    const auto links = label.linkElements();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].url, QUrl("https://example.org/a"));
    EXPECT_EQ(links[1].url, QUrl("https://example.org/b"));
    // Screen readers see the links as children of the label. Their number and order have to match
    // linkElements(), and the name of each is its address, not the words in the text.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(accessible, nullptr);
    ASSERT_EQ(accessible->childCount(), 2);
    EXPECT_EQ(accessible->child(0)->role(), QAccessible::Link);
    EXPECT_EQ(accessible->child(1)->text(QAccessible::Name), QStringLiteral("https://example.org/b"));

    std::vector<QUrl> opened;
    // Takes the place of the usual way of opening, so a click adds to the list here and starts no
    // browser.
    label.setLinkOpener([&](const QUrl& url) { opened.push_back(url); });
    click(&label, links[0].frame.center().toPoint());
    // Below the text, inside the label: no link.
    label.resize(400, label.height() + 40);
    // The label is now 40 taller than its text, and this click lies straight below the first link,
    // 5 above the lower edge. Hit testing that takes the nearest character would open the link
    // from there; the count of one below rules that out.
    click(&label, QPoint(int(links[0].frame.center().x()), label.height() - 5));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("https://example.org/a"));

    TightAttributedLabel plain("No links here", labelStyle());
    EXPECT_TRUE(plain.linkElements().empty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&plain)->childCount(), 0);
}

TEST(WhatsNewMarkdownLabel, MeasuresWholeHeightsAndOddInputStillRenders) {
    TightAttributedLabel label("Some words that wrap over more than one line at a narrow width.", labelStyle());
    // -1 is how Qt says that there is no height for this width, so a width of zero or less is
    // answered without laying anything out.
    EXPECT_EQ(label.heightForWidth(0), -1);
    EXPECT_EQ(label.heightForWidth(-3), -1);
    const int wide = label.heightForWidth(2000);
    const int narrow = label.heightForWidth(80);
    EXPECT_GT(wide, 0);
    EXPECT_GT(narrow, wide);

    std::string big;
    while (big.size() < 100 * 1024) big += "**bold [link](https://x.org) *em ";
    const QString odd[] = {QStringLiteral("**unbalanced"), QStringLiteral("[dangling](") , QString::fromUtf8("ctl\x01\x02\x1b[31m"),
                           QStringLiteral("<b>raw</b> <img src=\"file:///etc/passwd\">"), QString::fromStdString(big)};
    // Text that is no proper markdown still has to give a positive height and get through a
    // drawing. The image is just 50 high, so the text of more than 100 KB is drawn clipped; what
    // is checked is that it completes.
    for (const QString& text : odd) {
        TightAttributedLabel l(text, labelStyle());
        EXPECT_GT(l.heightForWidth(300), 0);
        QImage image(300, 50, QImage::Format_ARGB32);
        l.resize(300, 50);
        l.render(&image);
    }
    // Asterisks without a partner are ordinary text and stay visible, so nothing of the note is
    // lost.
    TightAttributedLabel unbalanced("**unbalanced", labelStyle());
    EXPECT_TRUE(unbalanced.plainText().contains(QStringLiteral("**")));
    TightAttributedLabel html("<b>raw</b>", labelStyle());
    EXPECT_TRUE(html.plainText().contains(QStringLiteral("<b>")));  // shown, never interpreted
}

// Heights are kept per width until the text changes: a new text or style is measured afresh.
TEST(WhatsNewMarkdownLabel, KeptHeightsFollowEveryChangeOfTheText) {
    TightAttributedLabel label("Short.", labelStyle());
    const int shortHeight = label.heightForWidth(200);
    // The second question at the same width may be answered from the kept height and must give the
    // same number.
    EXPECT_EQ(label.heightForWidth(200), shortHeight);
    // Asks at the same width as before on purpose: a height kept under 200 from the short text
    // would come back unchanged if setMarkdown() did not drop it. The doubled font below does the
    // same for setStyle().
    label.setMarkdown(QStringLiteral("A much longer paragraph that has to wrap over several lines at two hundred pixels."));
    const int longHeight = label.heightForWidth(200);
    EXPECT_GT(longHeight, shortHeight);
    TightAttributedLabel::Style bigger = labelStyle();
    bigger.baseFontSize *= 2;
    label.setStyle(bigger);
    EXPECT_GT(label.heightForWidth(200), longHeight);
    // Widths measured in between still answer for the text they were measured with.
    EXPECT_LT(label.heightForWidth(1000), label.heightForWidth(200));
}

// The measured height at any width is the height of the document laid out at that width, whatever
// the paragraph holds: the answer must never drift from what is drawn, or text is cut off or gaps open.
TEST(WhatsNewMarkdownLabel, HeightsEqualTheDrawnLayoutAtEveryWidth) {
    const QString texts[] = {
        QStringLiteral("Paragraph with **bold words**, a [link](https://example.org/1) and enough plain text to "
                       "wrap over two or three lines."),
        QStringLiteral("Averyveryveryverylongwordwithoutanybreakopportunitythatmustoverflow, then **short** words"),
        QString::fromUtf8("中文文本的换行测试，这里有很多汉字需要在任意位置断行。**粗体**和普通文字混合。"),
        QString::fromUtf8("עברית עם **מודגש** וגם קישור [כאן](https://example.org) ועוד מילים כדי לשבור שורות"),
        QString::fromUtf8("soft\u00adhyphen\u00adated words: in\u00adter\u00adna\u00adtion\u00adal\u00adi\u00adza\u00adtion "
                          "re\u00adpeat\u00aded"),
        QString(),
        // Not one plain paragraph: a hard line break, a list item and a quote.
        QStringLiteral("line one  \nline two, a hard break above and **bold** text below it"),
        QStringLiteral("- a list item that is long enough to wrap at the narrower widths of the table"),
        QStringLiteral("> a quoted paragraph that is long enough to wrap at the narrower widths"),
    };
    // The type size and the line spacing both change the height of a line, so each pairing gives
    // other fractions to round.
    const std::pair<lumbra::DynamicTypeSize, double> looks[] = {{lumbra::DynamicTypeSize::large, 1.35},
                                                                {lumbra::DynamicTypeSize::xSmall, 1.1},
                                                                {lumbra::DynamicTypeSize::accessibility2, 1.0}};
    for (const auto& [typeSize, multiple] : looks) {
        auto style = labelStyle();
        style.dynamicTypeSize = typeSize;
        style.lineHeightMultiple = multiple;
        for (const QString& text : texts) {
            TightAttributedLabel label(text, style);
            // 78 widths, from 1 to 694. The narrowest are smaller than a single letter, where
            // lines overflow and differences in breaking show first.
            for (int width = 1; width < 700; width += 9) {
                // Measured before the label is resized, so the answer cannot simply be read off a
                // layout already made for this width.
                const int measured = label.heightForWidth(width);
                label.resize(width, 10);
                label.linkElements();  // lays the document out at the label's width
                // The document's height can be fractional and is rounded up, so 40.2 has to be
                // answered as 41; rounding down would cut into the last line.
                EXPECT_EQ(measured, static_cast<int>(std::ceil(label.document().size().height())))
                    << text.toStdString() << " at " << width << ", factor " << lumbra::dynamicTypeFactor(typeSize);
            }
        }
    }
}

// ---- Media

TEST(WhatsNewMedia, PicturesKeepTheirHeightUpTo400AndVideosScaleTo400) {
    // Pictures are only made smaller. 1600 x 1000 is cut to height 400, a factor of 0.4, which
    // gives 640. 2000 x 500 is limited by the width instead: 700 / 2000 is 0.35, so the height is
    // 175. 300 x 200 is within both limits and stays, and a size without height gives 0 x 0.
    const std::pair<QSizeF, QSizeF> images[] = {
        {{1600, 1000}, {640, 400}}, {{2000, 500}, {700, 175}}, {{300, 200}, {300, 200}}, {{1000, 0}, {0, 0}}};
    for (const auto& [in, out] : images) EXPECT_EQ(WhatsNewMediaPopover::imageDisplaySize(in), out) << in.width();
    // Videos are fitted to height 400 first. 1920 x 1080 would then be about 711 wide, over the
    // limit, so it ends at 700 x 393.75; 1080 x 1920 gives 225 x 400. A size without height is
    // treated as 16:9 and not as empty, so there is still a frame to show.
    const std::pair<QSizeF, QSizeF> videos[] = {
        {{1920, 1080}, {700, 393.75}}, {{1080, 1920}, {225, 400}}, {{1600, 1000}, {640, 400}}, {{100, 0}, {700, 393.75}}};
    for (const auto& [in, out] : videos) EXPECT_EQ(WhatsNewMediaPopover::videoDisplaySize(in), out) << in.width();
}

// A video plays from the resource itself: a file someone planted under the name a shared
// temporary folder would have held is never what gets played, and names cannot leave the resources.
TEST(WhatsNewMedia, AVideoIsTheResourceFileItselfNeverATemporaryCopy) {
    const std::string resources = platform::test::tempHome() + "/resources";
    std::filesystem::create_directories(resources);
    std::ofstream(resources + "/Clip.mp4") << "not really a video";
    // Lies in the temporary folder and nowhere in the resources, so loading "Planted" must find
    // nothing.
    const std::string planted = std::filesystem::temp_directory_path().string() + "/whatsnew-Planted.mp4";
    std::ofstream(planted) << "planted";
    const char* previous = std::getenv("LUMBRA_RESOURCES");
    // Copied into a string, because the pointer from getenv() may no longer hold once setenv()
    // changes the same variable.
    const std::string saved = previous ? previous : "";
    ::setenv("LUMBRA_RESOURCES", resources.c_str(), 1);

    auto clip = WhatsNewMediaPopover::loadVideo("Clip");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->url, QUrl::fromLocalFile(QString::fromStdString(resources + "/Clip.mp4")));
    // The file holds no real video, so this is not a measured size: 16 x 9 stands as the shape
    // until a track reports its own.
    EXPECT_EQ(clip->size, QSizeF(16, 9));
    EXPECT_FALSE(WhatsNewMediaPopover::loadVideo("Planted"));
    EXPECT_FALSE(WhatsNewMediaPopover::loadVideo("../Clip"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "whatsnew-Clip.mp4"));
    // A missing picture leaves the clear 1 x 1 content; a missing video its placeholder. Each
    // missing file is logged once, however often its popover opens.
    platform::ScopedLogCapture log;
    for (int opening = 0; opening < 2; ++opening) {
        // The popovers are temporaries, so the second round builds new ones. What keeps a missing
        // file from being logged again must therefore outlive the popover.
        EXPECT_EQ(WhatsNewMediaPopover({"Nothing", lumbra::ReleaseMedia::Kind::image}).mediaSize(), QSizeF(1, 1));
        EXPECT_EQ(WhatsNewMediaPopover({"Nothing", lumbra::ReleaseMedia::Kind::video}).mediaSize(), QSizeF(320, 320));
    }
    const auto messages = log.messages();
    // Counts the lines that name each file. Two openings with one line each means that the record
    // is kept per file, as the picture and the video share the name "Nothing".
    for (const char* file : {"Nothing.png", "Nothing.mp4"})
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [file](const std::string& m) { return m.find(std::string("Media ") + file) != std::string::npos; }),
                  1)
            << file;

    // Puts the variable back as it was, and removes it if it was not set; an empty value would not
    // be the same as none.
    if (previous) ::setenv("LUMBRA_RESOURCES", saved.c_str(), 1);
    else ::unsetenv("LUMBRA_RESOURCES");
    std::filesystem::remove(planted);
}

// The picture the notes ship (the settings page in German) is found by its name and shown at its
// own size, which is within the limits.
TEST(WhatsNewMedia, TheShippedLanguagePictureShowsAtItsOwnSize) {
    // Works on the real resource, so renaming or dropping the picture without changing the notes
    // fails here.
    auto picture = WhatsNewMediaPopover::loadImage("WhatsNew111Language");
    ASSERT_TRUE(picture);
    const QSizeF size(picture->size());
    EXPECT_LE(size.height(), WhatsNewMediaPopover::maxHeight);
    EXPECT_LE(size.width(), WhatsNewMediaPopover::maxWidth);
    // Holds just because the picture is within both limits, as checked above; a larger one would
    // be shown scaled down.
    EXPECT_EQ(WhatsNewMediaPopover({"WhatsNew111Language", lumbra::ReleaseMedia::Kind::image}).mediaSize(), size);
}

// A video gets a looping player with inline controls, framed 16:9 until the track's size is known,
// then to that size; a popover made anew (another opening) starts a fresh player.
TEST(WhatsNewMedia, AVideoPlaysInItsOwnPlayerFramedByItsTrack) {
    const std::string resources = platform::test::tempHome() + "/video-resources";
    std::filesystem::create_directories(resources);
    std::ofstream(resources + "/Clip.mp4") << "frames would be here";
    const char* previous = std::getenv("LUMBRA_RESOURCES");
    const std::string saved = previous ? previous : "";
    ::setenv("LUMBRA_RESOURCES", resources.c_str(), 1);

    WhatsNewMediaPopover popover({"Clip", lumbra::ReleaseMedia::Kind::video});
    // Whether video can play depends on the process the test runs in, so both outcomes are
    // checked. Without playback a file that does exist still gets the 320 x 320 placeholder that a
    // missing one gets.
    if (!platform::MediaPlayback::isAvailable()) {
        // Playback refused in this process: the placeholder, no player.
        EXPECT_EQ(popover.playerView(), nullptr);
        EXPECT_EQ(popover.mediaSize(), QSizeF(320, 320));
    } else {
        platform::LoopingVideoView* view = popover.playerView();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->player(), nullptr);
        EXPECT_EQ(view->player()->loops(), QMediaPlayer::Infinite);
        EXPECT_TRUE(view->showsInlineControls());
        // The 16 x 9 shape is scaled up to the limits, so the popover already has a full frame
        // before anything is known about the clip.
        EXPECT_EQ(popover.mediaSize(), QSizeF(700, 393.75));
        // The player sits 12 in from the left and the top, and its height is 393.75 rounded to
        // whole pixels.
        EXPECT_EQ(view->geometry(), QRect(12, 12, 700, 394));

        // Counts the announcements, so the test can tell a real change of size from a report that
        // must be ignored.
        int resized = 0;
        QObject::connect(&popover, &WhatsNewMediaPopover::mediaSizeChanged, [&] { ++resized; });
        // What the player reports once the back end has read the track: a portrait clip.
        view->noteNaturalSize(QSize(1080, 1920));
        EXPECT_EQ(popover.mediaSize(), QSizeF(225, 400));
        // 1080 x 1920 at height 400 is 225 wide, and the popover adds 12 on each side, 24 in all.
        EXPECT_EQ(popover.size(), QSize(225 + 24, 400 + 24));
        EXPECT_EQ(resized, 1);
        // A size without height, or a second report for the same source, changes nothing.
        popover.applyTrackSize(QSizeF(1600, 0));
        // This size would give 700 x 393.75 if it were taken. Keeping the first report means that
        // the popover does not jump while the clip loops.
        view->noteNaturalSize(QSize(1920, 1080));
        EXPECT_EQ(popover.mediaSize(), QSizeF(225, 400));
        EXPECT_EQ(resized, 1);

        // Opened while the first popover still exists, so the two players can be compared. The new
        // one starts from the 16:9 frame again and does not inherit the portrait size.
        WhatsNewMediaPopover again({"Clip", lumbra::ReleaseMedia::Kind::video});
        ASSERT_NE(again.playerView(), nullptr);
        EXPECT_NE(again.playerView()->player(), view->player());
        EXPECT_EQ(again.mediaSize(), QSizeF(700, 393.75));
    }

    if (previous) ::setenv("LUMBRA_RESOURCES", saved.c_str(), 1);
    else ::unsetenv("LUMBRA_RESOURCES");
}

// The press on the button activates the notes window, so the popover loses its activation and
// starts fading before the click arrives: the click must close it, not open a second one.
TEST(WhatsNewMedia, AClickWhileThePopoverFadesClosesIt) {
    QWidget notes;
    notes.resize(300, 200);
    // Belongs to the notes widget as its parent, so it is destroyed together with it at the end of
    // the test.
    auto* button = new lumbra::WhatsNewMediaButton({"WhatsNew111Language", lumbra::ReleaseMedia::Kind::image}, Qt::blue, &notes);
    button->move(250, 50);
    notes.show();
    QApplication::setActiveWindow(&notes);
    // The popover's fading depends on which window is active, so the test goes no further if the
    // notes window could not be activated.
    ASSERT_EQ(QApplication::activeWindow(), &notes);

    button->click();
    ASSERT_TRUE(button->isPresented());
    // Kept to compare identities: after the second click the button must still hold this very
    // controller, which proves that no new popover was made.
    pavane::CustomPopoverWindowController* first = button->popover();

    // The two cases differ in one step: whether the popover has lost its key state before the
    // click arrives. The outcome has to be the same for both.
    struct Case {
        const char* name;
        bool deactivatedFirst;
    };
    for (const Case& c : {Case{"shown", false}, Case{"fading after the press", true}}) {
        SCOPED_TRACE(c.name);
        // Sent by hand, because click() on the button does not activate any window as a real mouse
        // press would. From here on the popover is already fading when the click comes.
        if (c.deactivatedFirst) Q_EMIT button->popover()->window()->resignedKey();  // what the press's activation does
        button->click();
        EXPECT_FALSE(button->isPresented());
        EXPECT_EQ(button->popover(), first);  // no second popover
        // Not presented but still dismissing: the fade goes on after the click, so the button has
        // to tell a fading popover from one that is gone.
        EXPECT_TRUE(first->isDismissing());
        // Opened again for the next case once the fade has ended.
        first->window()->close();
        QApplication::setActiveWindow(&notes);
        button->click();
        ASSERT_TRUE(button->isPresented());
        // The reopening made a new controller, so the identity check of the next round needs the
        // new pointer.
        first = button->popover();
    }
    // The last round leaves a popover open as well; this closes it before the widgets go away.
    button->toggle();
}

}  // namespace
