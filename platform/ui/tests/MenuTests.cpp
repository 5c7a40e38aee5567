/*
 * Checks that menu items built through the platform's own types end up as the right Qt objects:
 * key equivalents as QKeySequence, symbols as QAction icons, callbacks as triggered actions. No
 * menu is popped up here; the tests trigger the actions, or emit the show signal, themselves. The
 * cursor test works on the application-wide override cursor, so it has to pop all that it pushes.
 */
#include "platform/ui/Cursor.h"
#include "platform/ui/KeyEquivalent.h"
#include "platform/ui/Menu.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(MenuTests, KeyEquivalentsMapCommandToCtrl) {
    struct Case {
        KeyEquivalent key;
        QKeySequence expected;
    };
    // Command becomes Qt's CTRL and control becomes META. An upper-case letter carries its own
    // shift: "R" with command gives Ctrl+Shift+R, while "r" gives Ctrl+R. A key string that is
    // empty or longer than one character gives an empty sequence, even with a modifier.
    const Case cases[] = {
        {{",", KeyModifier::command}, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {{"r", KeyModifier::command}, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {{"q", KeyModifier::command}, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {{"R", KeyModifier::command}, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {{"i", KeyModifier::command | KeyModifier::option}, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I)},
        {{"k", KeyModifier::control}, QKeySequence(Qt::META | Qt::Key_K)},
        {{"\r", KeyModifier::command}, QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {{"\r", {}}, QKeySequence(Qt::Key_Return)},
        {{QString(QChar(0x08)), KeyModifier::command}, QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
        {{"", KeyModifier::command}, QKeySequence()},
        {{"ab", KeyModifier::command}, QKeySequence()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.key.toStdString());
        EXPECT_EQ(c.key.toKeySequence(), c.expected);
    }
    // The modifier mapping alone, once in each direction: from Qt's flags, then to them.
    EXPECT_EQ(keyModifiers(Qt::ControlModifier | Qt::MetaModifier), KeyModifier::command | KeyModifier::control);
    EXPECT_EQ(qtModifiers(KeyModifier::option | KeyModifier::shift), Qt::AltModifier | Qt::ShiftModifier);
}

TEST(MenuTests, ItemsCarryTitleSymbolShortcutStateAndAction) {
    Menu menu;
    int settings = 0;
    int quits = 0;
    MenuItem settingsItem = menu.addItem("Settings…", [&] { ++settings; }, "gearshape", {",", KeyModifier::command});
    menu.addSeparatorItem();
    // Only the key is given; the shortcut expected below is Ctrl+Q, so command is the default
    // modifier.
    MenuItem quit = menu.addItem("Quit", [&] { ++quits; }, "power", {"q"});

    ASSERT_EQ(menu.numberOfItems(), 3);
    EXPECT_EQ(menu.item(0), settingsItem);
    EXPECT_TRUE(menu.item(1).isSeparator());
    // Three items have indexes 0 to 2, the separator included; an index past the end gives an
    // invalid item.
    EXPECT_FALSE(menu.item(3).isValid());
    EXPECT_EQ(settingsItem.title(), "Settings…");
    EXPECT_EQ(settingsItem.symbol(), "gearshape");
    EXPECT_FALSE(settingsItem.action()->icon().isNull());
    EXPECT_EQ(settingsItem.action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(quit.action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    settingsItem.action()->trigger();
    quit.action()->trigger();
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(quits, 1);

    // A replaced action runs instead of the old one.
    quit.setAction([&] { quits += 10; });
    // The count stands at 1, so the new action alone makes 11; had the old one run as well, it
    // would be 12.
    quit.action()->trigger();
    EXPECT_EQ(quits, 11);

    // Comes after the triggers, because a disabled QAction ignores trigger().
    quit.setEnabled(false).setHidden(true);
    EXPECT_FALSE(quit.isEnabled());
    EXPECT_TRUE(quit.isHidden());
    settingsItem.setChecked(true);
    EXPECT_TRUE(settingsItem.isChecked());
    settingsItem.setSymbol({});
    EXPECT_TRUE(settingsItem.action()->icon().isNull());
}

// A menu that draws its symbols when it opens leaves them undrawn until then, and draws every
// waiting one (a submenu's item too) when it is about to show or when the wait is turned off.
TEST(MenuTests, SymbolsDrawnOnShowWaitForTheMenuToOpen) {
    Menu menu;
    menu.setDrawsSymbolsOnShow(true);
    MenuItem settings = menu.addItem("Settings…", {}, "gearshape");
    MenuItem plain = menu.addItem("About");
    Menu* more = menu.addSubmenu("More", "sparkles");
    EXPECT_EQ(settings.symbol(), "gearshape");
    EXPECT_TRUE(settings.action()->icon().isNull());
    EXPECT_TRUE(more->menuAction()->icon().isNull());
    // Stands in for opening the menu, which emits this signal just before it shows.
    Q_EMIT menu.aboutToShow();
    EXPECT_FALSE(settings.action()->icon().isNull());
    EXPECT_FALSE(more->menuAction()->icon().isNull());
    EXPECT_TRUE(plain.action()->icon().isNull());

    // Added after the first drawing, so it has to wait again.
    MenuItem quit = menu.addItem("Quit", {}, "power");
    EXPECT_TRUE(quit.action()->icon().isNull());
    menu.setDrawsSymbolsOnShow(false);
    EXPECT_FALSE(quit.action()->icon().isNull());
    EXPECT_FALSE(menu.addItem("Trash", {}, "trash").action()->icon().isNull());
}

TEST(MenuTests, SubmenusAndRemoval) {
    Menu menu;
    Menu* grouping = menu.addSubmenu("Grouping", "rectangle.3.group");
    grouping->addItem("Auto", {}, "sparkles");
    // QPointer turns null when its object is deleted, which shows that clearing the parent menu
    // destroys the submenu too.
    QPointer<Menu> guard(grouping);
    MenuItem groupingItem = menu.item(0);
    EXPECT_EQ(groupingItem.submenu(), grouping);
    EXPECT_EQ(groupingItem.symbol(), "rectangle.3.group");

    MenuItem plain = menu.addItem("Copy");
    QPointer<QAction> plainAction(plain.action());
    menu.removeItem(plain);
    EXPECT_TRUE(plainAction.isNull());
    // The handle outlives its action and reports that it is gone.
    EXPECT_FALSE(plain.isValid());

    menu.removeAllItems();
    EXPECT_EQ(menu.numberOfItems(), 0);
    EXPECT_TRUE(guard.isNull());
}

TEST(MenuTests, CursorStackAndShapes) {
    EXPECT_EQ(Cursor::cursor(CursorKind::pointingHand).shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Cursor::cursor(CursorKind::resizeLeftRight).shape(), Qt::SizeHorCursor);
    Cursor::push(CursorKind::closedHand);
    Cursor::push(CursorKind::dragCopy);
    // An assertion that stops the test, since the next line dereferences the pointer.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::DragCopyCursor);
    Cursor::pop();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    Cursor::pop();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    Cursor::pop();  // one too many does no harm
}

}  // namespace
}  // namespace platform
