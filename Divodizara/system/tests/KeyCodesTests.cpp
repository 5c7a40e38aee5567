/*
 * Checks the numeric key codes and the modifier flags, along with their translation from Qt. A few
 * codes are pinned to fixed numbers, and a small table covers Qt keys whose code depends on the
 * modifiers. A full list of named keys is then compared with the platform's own table in both
 * directions. The flag tests cover exact matching first and then flags translated from Qt
 * modifiers.
 */
#include "Divodizara/system/KeyCodes.h"

#include "platform/ui/KeyCode.h"

#include <QtCore/qnamespace.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using divodizara::KeyCode;
using divodizara::ModifierFlags;

// Code 0 is a real key, a, so zero cannot mean "no key". The name enter is a second name for
// returnKey, 36, while the keypad's Enter has its own code, 76.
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
    // One Qt key can lead to different codes: Key_5 gives five, but keypad5 with the keypad
    // modifier, and Key_Plus gives keypadPlus or, with Shift, equals. Key_Percent goes back to
    // five, the key that types it on a US keyboard. Key_Left stays leftArrow even with the keypad
    // modifier. A key without a code, such as Key_Launch0, gives an empty optional.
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

// The platform key table (the hot keys' side, with the physical XKB codes) against the named codes
// here, which are the source: every key the platform knows must carry the code named here for its
// Qt key, every named key the platform knows must map back the same way, and the platform's XKB
// column must lead back to the same code. A row typed wrong on either side fails here by name.
TEST(SysKeyCodes, agreesWithThePlatformKeyTable) {
    struct Named {
        int qtKey;
        std::uint16_t code;
        const char* name;
    };
// Builds a row from the two halves of the names, so KEY(0, zero) becomes Qt::Key_0, KeyCode::zero
// and the text "zero" for failure messages.
#define KEY(qt, name) Named{Qt::Key_##qt, KeyCode::name, #name}
    // Each Qt key may stand here once, since the search below takes the first match. Key_Enter is
    // paired with keypadEnter because KeyCode::enter equals returnKey. A key added to the
    // platform's table within the range scanned below needs a row here too.
    const Named named[] = {
        KEY(A, a), KEY(B, b), KEY(C, c), KEY(D, d), KEY(E, e), KEY(F, f), KEY(G, g), KEY(H, h), KEY(I, i),
        KEY(J, j), KEY(K, k), KEY(L, l), KEY(M, m), KEY(N, n), KEY(O, o), KEY(P, p), KEY(Q, q), KEY(R, r),
        KEY(S, s), KEY(T, t), KEY(U, u), KEY(V, v), KEY(W, w), KEY(X, x), KEY(Y, y), KEY(Z, z),
        KEY(0, zero), KEY(1, one), KEY(2, two), KEY(3, three), KEY(4, four), KEY(5, five), KEY(6, six),
        KEY(7, seven), KEY(8, eight), KEY(9, nine),
        KEY(Equal, equals), KEY(Minus, minus), KEY(Semicolon, semicolon), KEY(Apostrophe, apostrophe),
        KEY(Comma, comma), KEY(Period, period), KEY(Slash, forwardSlash), KEY(Backslash, backslash),
        KEY(QuoteLeft, grave), KEY(BracketLeft, leftBracket), KEY(BracketRight, rightBracket),
        KEY(Return, returnKey), KEY(Enter, keypadEnter), KEY(Tab, tab), KEY(Space, space),
        KEY(Backspace, delete_), KEY(Escape, escape), KEY(Help, help), KEY(Home, home), KEY(PageUp, pageUp),
        KEY(Delete, forwardDelete), KEY(End, end), KEY(PageDown, pageDown), KEY(Left, leftArrow),
        KEY(Right, rightArrow), KEY(Down, downArrow), KEY(Up, upArrow),
        KEY(F1, f1), KEY(F2, f2), KEY(F3, f3), KEY(F4, f4), KEY(F5, f5), KEY(F6, f6), KEY(F7, f7), KEY(F8, f8),
        KEY(F9, f9), KEY(F10, f10), KEY(F11, f11), KEY(F12, f12), KEY(F13, f13), KEY(F14, f14), KEY(F15, f15),
        KEY(F16, f16), KEY(F17, f17), KEY(F18, f18), KEY(F19, f19), KEY(F20, f20),
        KEY(Control, command), KEY(Meta, control), KEY(Shift, shift), KEY(Alt, option), KEY(CapsLock, capsLock),
        KEY(VolumeUp, volumeUp), KEY(VolumeDown, volumeDown), KEY(VolumeMute, mute),
    };
#undef KEY

    for (const Named& key : named) {
        EXPECT_EQ(KeyCode::fromQtKey(key.qtKey), key.code) << key.name;
        // A key the platform does not know is passed over. The condition asks whether there is a
        // code, not whether it is nonzero, so a with its code 0 is compared as well.
        if (auto platformCode = platform::KeyCode::fromQtKey(key.qtKey)) {
            EXPECT_EQ(*platformCode, key.code) << key.name;
        }
    }
    // The way back starts from the platform's codes, 0 to 255, and so finds keys that the list
    // above lacks.
    for (int code = 0; code <= 0xff; ++code) {
        const int qtKey = platform::KeyCode::toQtKey(std::uint16_t(code));
        // Here 0 is a Qt key, not a code, and means that the platform has no key for this code.
        if (qtKey == 0) continue;
        const auto it = std::find_if(std::begin(named), std::end(named), [&](const Named& key) { return key.qtKey == qtKey; });
        // This has to be an ASSERT: the lines below read through the iterator, which must not be
        // the end.
        ASSERT_NE(it, std::end(named)) << "platform code " << code << " (Qt key " << std::hex << qtKey << ") has no name here";
        // If code 36 leads to Key_Return, the row found is returnKey, and its 36 matches. Two
        // platform codes leading to one Qt key would fail for at least one of them.
        EXPECT_EQ(it->code, code) << it->name;
        // A code without an XKB counterpart gives zero and has no round trip to check.
        if (const auto xkb = platform::KeyCode::toXkbKeyCode(std::uint16_t(code))) {
            EXPECT_EQ(platform::KeyCode::fromXkbKeyCode(xkb), code) << it->name;
        }
    }
}

TEST(SysModifierFlags, exactChecks) {
    const auto cmd = ModifierFlags::command();
    const auto shift = ModifierFlags::shift();
    const auto opt = ModifierFlags::option();
    EXPECT_TRUE(cmd.check(cmd));
    // The match is exact: Shift held beside Command spoils it, while the caps lock, function and
    // keypad flags in the next checks are ignored.
    EXPECT_FALSE((cmd | shift).check(cmd));
    EXPECT_TRUE((cmd | ModifierFlags::capsLock()).check(cmd));
    EXPECT_TRUE((cmd | ModifierFlags::function() | ModifierFlags::numericPad()).check(cmd));  // arrow keys
    EXPECT_TRUE(ModifierFlags{}.check(std::vector<ModifierFlags>{}));
    // Caps lock alone counts as nothing held, so it matches the empty list, which Control does
    // not.
    EXPECT_TRUE(ModifierFlags::capsLock().check(std::vector<ModifierFlags>{}));
    EXPECT_FALSE(ModifierFlags::control().check(std::vector<ModifierFlags>{}));
    // With a list, each entry must be held and nothing else may remain; in the next check Option
    // is left over, so it fails.
    EXPECT_TRUE((cmd | shift).check({cmd, shift}));
    EXPECT_FALSE((cmd | shift | opt).check({cmd, shift}));
    EXPECT_FALSE((cmd | shift).check(cmd | shift));  // a combined entry removes neither
    EXPECT_TRUE(opt.checkOneOf({cmd, opt}));
    // Exactly one of the entries must be held alone. Command with Option fails although both are
    // listed, and an empty list matches nothing.
    EXPECT_FALSE((cmd | opt).checkOneOf({cmd, opt}));
    EXPECT_FALSE(cmd.checkOneOf({}));
}

TEST(SysModifierFlags, fromQtModifiers) {
    // Qt's Control becomes Command and Meta becomes Control, the same pairing as in the key tables
    // above, so keys and flags agree.
    EXPECT_EQ(ModifierFlags::fromQtModifiers(Qt::ControlModifier), ModifierFlags::command());
    EXPECT_EQ(ModifierFlags::fromQtModifiers(Qt::MetaModifier | Qt::AltModifier),
              ModifierFlags::control() | ModifierFlags::option());
    EXPECT_EQ(ModifierFlags::fromQtModifiers(Qt::ShiftModifier | Qt::KeypadModifier),
              ModifierFlags::shift() | ModifierFlags::numericPad());
    // The keypad flag survives the translation, but check ignores it, so Ctrl with a key that Qt
    // marks as keypad still matches Command.
    EXPECT_TRUE(ModifierFlags::fromQtModifiers(Qt::ControlModifier | Qt::KeypadModifier).check(ModifierFlags::command()));
}
