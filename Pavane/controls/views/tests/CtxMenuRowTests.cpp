/*
 * Checks the rows a context menu is built from: buttons, submenus and toggles are made as values,
 * added to a QMenu with addTo, and the QAction or QMenu that comes back is read or triggered. Row
 * callbacks change locals captured by reference, so a row must not be triggered after its test
 * body ends. Colour is checked twice, as the QColor in an action's data and as red pixels counted
 * in a grab of the shown menu. The submenu and toggle test forces the locale and has to release it
 * again.
 */
#include "Pavane/controls/views/CtxMenuRows.h"

#include "Pavane/foundation/Localization.h"

#include <QAction>
#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

using pavane::CtxMenu;
using pavane::CtxMenuBtn;

TEST(PavaneCtxMenuRowTest, LabelsShortenInTheMiddle) {
    // The limit counts the characters kept, not the ellipsis: 11 characters at 10 become 5 +
    // ellipsis + 5, which is 11 shown. An odd limit rounds down on each side (9 keeps 4 and 4), so
    // a limit of 1 keeps nothing but the ellipsis. An empty label stays empty even at 0.
    struct Case {
        QString label;
        int maxLength;
        QString shown;
    } cases[] = {
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghijk", 10, "abcde\u2026ghijk"},
        {"abcdefghijklmnopqrst", 10, "abcde\u2026pqrst"},
        {"abcdefghijkl", 9, "abcd\u2026ijkl"},
        {"ab", 1, "\u2026"},
        {"ab", 0, "\u2026"},
        {"a", 0, "\u2026"},
        {"", 0, ""},
        // Characters, not bytes or UTF-16 units: the flag and "é" are one character each.
        {"\U0001F1E9\U0001F1EA" "bcdefghij\u00e9x", 10, "\U0001F1E9\U0001F1EA" "bcde\u2026hij\u00e9x"},
    };
    for (const auto& c : cases) {
        const CtxMenuBtn row("doc", c.label, c.maxLength, std::nullopt, {});
        EXPECT_EQ(row.lbl(), c.shown) << c.label.toStdString() << " at " << c.maxLength;
    }
}

TEST(PavaneCtxMenuRowTest, FormsOfAButtonRow) {
    QMenu menu;
    int runs = 0;
    const auto run = [&] { ++runs; };
    const pavane::Color red(1, 0, 0);

    QAction* symbol = CtxMenuBtn("doc.on.clipboard", "Copy & paste", 40, red, run).addTo(menu);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->text(), "Copy && paste");  // verbatim, not a mnemonic
    EXPECT_FALSE(symbol->icon().isNull());
    EXPECT_FALSE(symbol->data().isValid()) << "a symbol row is not coloured";

    QAction* emoji = CtxMenuBtn("\U0001F600", "Smile", 40, red, run).addTo(menu);
    EXPECT_EQ(emoji->text(), "Smile");
    EXPECT_FALSE(emoji->icon().isNull()) << "the character sits in the icon slot, no tab in the text";
    // Colour components run from 0 to 1, so Color(1, 0, 0) arrives as 255, 0, 0.
    EXPECT_EQ(emoji->data().value<QColor>(), QColor(255, 0, 0));

    QAction* empty = CtxMenuBtn(QString(), "Only\ttext", 40, std::nullopt, run).addTo(menu);
    // A tab in an action's text would start the shortcut column of a QMenu, so the label's tab has
    // to become a space.
    EXPECT_EQ(empty->text(), "Only text");
    EXPECT_TRUE(empty->icon().isNull());

    QAction* image = CtxMenuBtn(QIcon(QPixmap(8, 8)), "", 40, std::nullopt, run).addTo(menu);
    EXPECT_EQ(image->text(), "");

    // All four rows share one counter, so 4 is the sum over the symbol, character, empty and image
    // forms.
    for (QAction* a : {symbol, emoji, empty, image}) a->trigger();
    EXPECT_EQ(runs, 4);
}

// Pixels of the grab inside `area` (widget coordinates) that are clearly red.
int redPixelsIn(const QImage& image, const QRect& area) {
    int red = 0;
    const double dpr = image.devicePixelRatio();
    // Action geometry is in widget coordinates but the grab is in device pixels: at a ratio of 2,
    // a row at y 20 and 30 high is scanned from y 40 for 60 lines.
    const QRect scaled(QPointF(area.topLeft()).toPoint() * dpr, area.size() * dpr);
    for (int y = std::max(0, scaled.top()); y <= std::min(image.height() - 1, scaled.bottom()); ++y)
        for (int x = std::max(0, scaled.left()); x <= std::min(image.width() - 1, scaled.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The margins let blended edge pixels of red text count, while white and grey fail on
            // green and blue, and black fails on red.
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++red;
        }
    return red;
}

TEST(PavaneCtxMenuRowTest, ARowsColourPaintsItsTextOnly) {
    QMenu menu;
    QFont big = menu.font();
    // Large glyphs give the coloured row far more than the 20 red pixels asked for below, even
    // with thin strokes.
    big.setPixelSize(20);
    menu.setFont(big);
    // The character form draws its character in the icon slot in the menu's text colour, so the
    // only red a row can show is its text.
    QAction* coloured = CtxMenuBtn("M", "MMMMMMMM", 40, pavane::Color(1, 0, 0), {}).addTo(menu);
    QAction* plain = CtxMenuBtn("M", "MMMMMMMM", 40, std::nullopt, {}).addTo(menu);
    QAction* disabled = CtxMenuBtn("M", "MMMMMMMM", 40, pavane::Color(1, 0, 0), {}).addTo(menu);
    disabled->setEnabled(false);
    menu.show();
    const QImage image = menu.grab().toImage();
    EXPECT_GT(redPixelsIn(image, menu.actionGeometry(coloured)), 20);
    EXPECT_EQ(redPixelsIn(image, menu.actionGeometry(plain)), 0);
    EXPECT_EQ(redPixelsIn(image, menu.actionGeometry(disabled)), 0) << "a disabled row keeps the disabled look";
    menu.hide();
}

TEST(PavaneCtxMenuRowTest, SubmenusAndToggles) {
    QMenu menu;
    int built = 0;
    QMenu* plain = CtxMenu(QString(), "Plain", [&](QMenu& m) {
                       ++built;
                       m.addAction("inner");
                   }).addTo(menu);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->title(), "Plain");
    EXPECT_TRUE(plain->icon().isNull());
    EXPECT_EQ(plain->actions().size(), 1);
    // The builder has already run once although the submenu was never opened.
    EXPECT_EQ(built, 1);
    // An empty builder still yields a submenu.
    QMenu* withImage = CtxMenu(QIcon(QPixmap(8, 8)), "", {}).addTo(menu);
    ASSERT_TRUE(withImage);
    EXPECT_FALSE(withImage->icon().isNull());

    pavane::setForceCurrentLocale(std::string("en"));
    bool value = false;
    // The toggle reads and writes `value` through this getter and setter pair. The key has no
    // translation, so the key itself is the title.
    const pavane::CtxMenuToggle toggle("a_key_no_table_has", {[&] { return value; }, [&](bool v) { value = v; }});
    QAction* off = toggle.addTo(menu);
    EXPECT_EQ(off->text(), "      a_key_no_table_has");
    EXPECT_TRUE(off->icon().isNull());
    off->trigger();
    EXPECT_TRUE(value);
    // The state is read when the row is added: the same toggle now gives a ticked row, with an
    // icon instead of the six leading spaces that stand in for it when off.
    QAction* on = toggle.addTo(menu);
    EXPECT_EQ(on->text(), "a_key_no_table_has");
    EXPECT_FALSE(on->icon().isNull());
    on->trigger();
    EXPECT_FALSE(value);

    int calls = 0;
    QAction* fixed = pavane::CtxMenuToggle2("k", true, [&] { ++calls; }).addTo(menu);
    fixed->trigger();
    EXPECT_EQ(calls, 1);
    // The forced locale outlives this test unless it is cleared, and later tests in the process
    // would then see it.
    pavane::setForceCurrentLocale(std::nullopt);
}

}  // namespace
