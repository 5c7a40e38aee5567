#include "Divodizara/system/KeyCodes.h"

#include "platform/ui/KeyCode.h"

#include <QtCore/qnamespace.h>

#include <gtest/gtest.h>

using divodizara::KeyCode;
using divodizara::ModifierFlags;

TEST(SysKeyCodes, telltaleValues) {
    EXPECT_EQ(KeyCode::a, 0);
    EXPECT_EQ(KeyCode::returnKey, 36);
    EXPECT_EQ(KeyCode::enter, KeyCode::returnKey);
    EXPECT_EQ(KeyCode::tab, 48);
    EXPECT_EQ(KeyCode::space, 49);
    EXPECT_EQ(KeyCode::delete_, 51);
    EXPECT_EQ(KeyCode::escape, 53);
    EXPECT_EQ(KeyCode::command, 55);
    EXPECT_EQ(KeyCode::function, 63);
    EXPECT_EQ(KeyCode::keypadEnter, 76);
    EXPECT_EQ(KeyCode::f1, 122);
    EXPECT_EQ(KeyCode::leftArrow, 123);
    EXPECT_EQ(KeyCode::upArrow, 126);
}

TEST(SysKeyCodes, qtKeyTable) {
    struct Case {
        int key;
        int modifiers;
        std::optional<std::uint16_t> code;
    };
    const Case cases[] = {
        {Qt::Key_A, 0, KeyCode::a},
        {Qt::Key_Z, Qt::ShiftModifier, KeyCode::z},
        {Qt::Key_5, 0, KeyCode::five},
        {Qt::Key_5, Qt::KeypadModifier, KeyCode::keypad5},
        {Qt::Key_Percent, Qt::ShiftModifier, KeyCode::five},
        {Qt::Key_Return, 0, KeyCode::returnKey},
        {Qt::Key_Enter, Qt::KeypadModifier, KeyCode::keypadEnter},
        {Qt::Key_Backspace, 0, KeyCode::delete_},
        {Qt::Key_Delete, 0, KeyCode::forwardDelete},
        {Qt::Key_Escape, 0, KeyCode::escape},
        {Qt::Key_Left, Qt::KeypadModifier, KeyCode::leftArrow},
        {Qt::Key_Up, 0, KeyCode::upArrow},
        {Qt::Key_F1, 0, KeyCode::f1},
        {Qt::Key_F13, 0, KeyCode::f13},
        {Qt::Key_F20, 0, KeyCode::f20},
        {Qt::Key_Control, 0, KeyCode::command},  // Command is Ctrl
        {Qt::Key_Meta, 0, KeyCode::control},
        {Qt::Key_Alt, 0, KeyCode::option},
        {Qt::Key_Shift, 0, KeyCode::shift},
        {Qt::Key_Plus, Qt::KeypadModifier, KeyCode::keypadPlus},
        {Qt::Key_Plus, Qt::ShiftModifier, KeyCode::equals},
        {Qt::Key_Slash, 0, KeyCode::forwardSlash},
        {Qt::Key_Slash, Qt::KeypadModifier, KeyCode::keypadDivide},
        {Qt::Key_QuoteLeft, 0, KeyCode::grave},
        {Qt::Key_BracketRight, 0, KeyCode::rightBracket},
        {Qt::Key_VolumeMute, 0, KeyCode::mute},
        {Qt::Key_Launch0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCode::fromQtKey(c.key, c.modifiers), c.code) << std::hex << c.key;
    }
}

// Letters, digits and function keys reach the named codes, and every key the platform layer knows
// maps the same way here, so a shortcut stored by either side names the same physical key.
TEST(SysKeyCodes, agreesWithThePlatformKeyCodes) {
    const std::uint16_t letters[] = {KeyCode::a, KeyCode::b, KeyCode::c, KeyCode::d, KeyCode::e, KeyCode::f, KeyCode::g,
                                     KeyCode::h, KeyCode::i, KeyCode::j, KeyCode::k, KeyCode::l, KeyCode::m, KeyCode::n,
                                     KeyCode::o, KeyCode::p, KeyCode::q, KeyCode::r, KeyCode::s, KeyCode::t, KeyCode::u,
                                     KeyCode::v, KeyCode::w, KeyCode::x, KeyCode::y, KeyCode::z};
    for (int i = 0; i < 26; ++i) EXPECT_EQ(KeyCode::fromQtKey(Qt::Key_A + i), letters[i]) << char('A' + i);
    const std::uint16_t digits[] = {KeyCode::zero, KeyCode::one, KeyCode::two,   KeyCode::three, KeyCode::four,
                                    KeyCode::five, KeyCode::six, KeyCode::seven, KeyCode::eight, KeyCode::nine};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(KeyCode::fromQtKey(Qt::Key_0 + i), digits[i]) << i;
    const std::uint16_t functionKeys[] = {KeyCode::f1,  KeyCode::f2,  KeyCode::f3,  KeyCode::f4,  KeyCode::f5,
                                          KeyCode::f6,  KeyCode::f7,  KeyCode::f8,  KeyCode::f9,  KeyCode::f10,
                                          KeyCode::f11, KeyCode::f12, KeyCode::f13, KeyCode::f14, KeyCode::f15,
                                          KeyCode::f16, KeyCode::f17, KeyCode::f18, KeyCode::f19, KeyCode::f20};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(KeyCode::fromQtKey(Qt::Key_F1 + i), functionKeys[i]) << "F" << i + 1;

    for (std::uint16_t code = 0; code < 128; ++code) {
        const int qtKey = platform::KeyCode::toQtKey(code);
        if (qtKey != 0) {
            EXPECT_EQ(KeyCode::fromQtKey(qtKey), code) << std::hex << qtKey;
        }
    }
}

TEST(SysModifierFlags, exactChecks) {
    const auto cmd = ModifierFlags::command();
    const auto shift = ModifierFlags::shift();
    const auto opt = ModifierFlags::option();
    EXPECT_TRUE(cmd.check(cmd));
    EXPECT_FALSE((cmd | shift).check(cmd));
    EXPECT_TRUE((cmd | ModifierFlags::capsLock()).check(cmd));
    EXPECT_TRUE((cmd | ModifierFlags::function() | ModifierFlags::numericPad()).check(cmd));  // arrow keys
    EXPECT_TRUE(ModifierFlags{}.check(std::vector<ModifierFlags>{}));
    EXPECT_TRUE(ModifierFlags::capsLock().check(std::vector<ModifierFlags>{}));
    EXPECT_FALSE(ModifierFlags::control().check(std::vector<ModifierFlags>{}));
    EXPECT_TRUE((cmd | shift).check({cmd, shift}));
    EXPECT_FALSE((cmd | shift | opt).check({cmd, shift}));
    EXPECT_FALSE((cmd | shift).check(cmd | shift));  // a combined entry removes neither
    EXPECT_TRUE(opt.checkOneOf({cmd, opt}));
    EXPECT_FALSE((cmd | opt).checkOneOf({cmd, opt}));
    EXPECT_FALSE(cmd.checkOneOf({}));
}

TEST(SysModifierFlags, fromQtModifiers) {
    EXPECT_EQ(ModifierFlags::fromQtModifiers(Qt::ControlModifier), ModifierFlags::command());
    EXPECT_EQ(ModifierFlags::fromQtModifiers(Qt::MetaModifier | Qt::AltModifier),
              ModifierFlags::control() | ModifierFlags::option());
    EXPECT_EQ(ModifierFlags::fromQtModifiers(Qt::ShiftModifier | Qt::KeypadModifier),
              ModifierFlags::shift() | ModifierFlags::numericPad());
    EXPECT_TRUE(ModifierFlags::fromQtModifiers(Qt::ControlModifier | Qt::KeypadModifier).check(ModifierFlags::command()));
}
