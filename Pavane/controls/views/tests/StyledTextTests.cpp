/*
 * Checks how styles split a text into runs, how each range is chosen, and what a laid-out view
 * makes of the result. Most checks build a base text, derive a styled copy and flatten its runs to
 * one string, so a wrong boundary, key or order shows up in a single comparison. Colours are read
 * from the generated formats instead, because the flattened string carries keys but no values.
 */
#include "Pavane/controls/views/StyledText.h"

#include <QTextCharFormat>

#include <gtest/gtest.h>

namespace {

using pavane::StyledText;
using pavane::TextRange;
using pavane::TextStyle;

// The runs as "text:key,key|..." for comparison at a glance.
std::string describe(const StyledText& t) {
    std::string out;
    for (const auto& run : t.runs()) {
        if (!out.empty()) out += "|";
        out += t.string().mid(run.range.start, run.range.length).toStdString() + ":";
        // An unstyled run adds no keys, so it ends in a bare colon, as in "ab:".
        for (size_t i = 0; i < run.styles.size(); ++i) out += (i ? "," : "") + run.styles[i].key().toStdString();
    }
    return out;
}

TEST(PavaneStyledTextTest, RunsAndKeys) {
    // Empty text has no runs, even when a style is given.
    EXPECT_EQ(describe(StyledText("", {TextStyle::bold()})), "");
    EXPECT_EQ(describe(StyledText("abcdef", {}).style(TextStyle::bold(), [](const QString&) { return TextRange{2, 2}; })),
              "ab:|cd:TextStyleBold|ef:");
    // One style per key: the last one given wins.
    const StyledText doubled("ab", {TextStyle::foregroundColor(pavane::Color(1, 0, 0)), TextStyle::highlight(pavane::Color(0, 0, 1)),
                                    TextStyle::bold(), TextStyle::bold()});
    // Foreground colour and highlight share a key, so four styles shrink to two, and the blue
    // highlight given second wins.
    ASSERT_EQ(doubled.runs().size(), 1u);
    EXPECT_EQ(doubled.runs()[0].styles.size(), 2u);
    const auto formats = doubled.formats(QFont());
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].format.foreground().color(), QColor(0, 0, 255));
    // A later colour over a range replaces the earlier one there only.
    const StyledText recoloured =
        doubled.style(TextStyle::foregroundColor(pavane::Color(0, 1, 0)), [](const QString&) { return TextRange{1, 1}; });
    const auto f2 = recoloured.formats(QFont());
    ASSERT_EQ(f2.size(), 2);
    EXPECT_EQ(f2[0].format.foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(f2[1].format.foreground().color(), QColor(0, 255, 0));
    EXPECT_EQ(describe(doubled), "ab:TextStyleForegroundColor,TextStyleBold") << "the receiver is unchanged";
}

TEST(PavaneStyledTextTest, PhrasesFirstOccurrenceAndCase) {
    const StyledText base("the cat saw the CAT", {});
    // "the" is styled at 0 but not again at 12, and the absent "dog" changes nothing.
    EXPECT_EQ(describe(base.style(TextStyle::bold(), {"the", "dog", "saw"}, false)),
              "the:TextStyleBold| cat :|saw:TextStyleBold| the CAT:");
    EXPECT_EQ(describe(base.style(TextStyle::italic(), {"CAT"}, false)), "the cat saw the :|CAT:TextStyleItalic");
    EXPECT_EQ(describe(base.style(TextStyle::italic(), {"CAT"}, true)), "the :|cat:TextStyleItalic| saw the CAT:");
    // Lower-casing "İ" makes it two code units; the range must still be that of the text itself.
    const StyledText turkish("İstanbul ankara", {});
    // The match starts at 9 in the text but at 10 in a lower-cased copy, which would style
    // "nkara".
    EXPECT_EQ(describe(turkish.style(TextStyle::bold(), {"ANKARA"}, true)), "İstanbul :|ankara:TextStyleBold");
}

TEST(PavaneStyledTextTest, RangesOutsideTheTextAreIgnored) {
    const StyledText t("abc", {});
    // A range that runs over is dropped, not clipped: start 2 with length 5 does not style "c".
    for (TextRange r : {TextRange{-1, 2}, TextRange{2, 5}, TextRange{3, 1}, TextRange{0, 0}, TextRange{1, -1}}) {
        EXPECT_EQ(describe(t.style(TextStyle::bold(), [r](const QString&) { return r; })), "abc:") << r.start << "+" << r.length;
    }
    EXPECT_EQ(describe(t.style(TextStyle::bold(), [](const QString&) { return std::nullopt; })), "abc:");
    EXPECT_EQ(describe(t.style(TextStyle::bold(), [](const QString& s) { return TextRange{0, s.size()}; })), "abc:TextStyleBold");
}

TEST(PavaneStyledTextTest, TheViewLaysOutVerbatim) {
    const QString markup = "<b>not bold</b> & %1";
    pavane::StyledTextView view(StyledText(markup, {}).style(TextStyle::charSpacing(2), {"bold"}, false));
    view.resize(view.sizeHint());
    EXPECT_EQ(view.textLayout().text(), markup);
    // The extra spacing on "bold" has to reach the size hint, or the text would not fit its own
    // view.
    EXPECT_GT(view.sizeHint().width(), QFontMetrics(view.font()).horizontalAdvance(markup));
    // A negative size falls back to the font's default size.
    EXPECT_EQ(pavane::makeFont("Sans", -4).pointSizeF(), QFont("Sans").pointSizeF());
    view.grab();
}

}  // namespace
