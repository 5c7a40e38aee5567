// The main window's shortcut: the stored form, the key table, event conversion, registration and
// the fall-back to the shortcut in effect when a new one cannot be registered.

#include "app/base/Config.h"
#include "app/uicommon/GlobalHotkeys.h"
#include "app/uicommon/HotkeyCenter.h"
#include "app/onboarding/HotkeyField.h"
#include "app/base/KeyCombo.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/GlobalHotKey.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

using lumbra::GlobalHotkeys;
using lumbra::HotkeyCenter;
using lumbra::HotKeyFieldViewModel;
using lumbra::KeyCombo;
using platform::X11Modifier::mod1;
using platform::X11Modifier::mod4;
using platform::X11Modifier::shift;

// Grabs in memory; keys of `taken` are held by "another application".
class HotkeyTestGrabber : public platform::HotKeyGrabber {
public:
    // A grab is known by its exact pair of keycode and modifiers. The check for `taken` comes
    // before the insert, so a refused pair never shows up in `grabbed`, which the tests compare as
    // a whole.
    platform::Result<void> grab(uint32_t keycode, uint16_t modifiers) override {
        if (taken.count({keycode, modifiers}))
            return platform::Error(std::string(platform::HotKeyError::domain), platform::HotKeyError::taken, "taken");
        grabbed.insert({keycode, modifiers});
        return platform::Result<void>::success();
    }
    void ungrab(uint32_t keycode, uint16_t modifiers) override { grabbed.erase({keycode, modifiers}); }
    // Gives 0 for a keysym the layout lacks, meaning no key; the lookup built on it then has to
    // fall back to the physical key.
    uint32_t keycodeForKeysym(uint32_t keysym) override {
        auto it = layout.find(keysym);
        return it == layout.end() ? 0 : it->second;
    }
    // Delivers a press only while its pair is grabbed, as the display server would. A test can
    // therefore press an old shortcut and see from the unchanged counter that it was released.
    void press(uint32_t keycode, uint16_t modifiers) {
        if (grabbed.count({keycode, modifiers})) pressed(keycode, modifiers);
    }

    std::set<std::pair<uint32_t, uint16_t>> grabbed;
    std::set<std::pair<uint32_t, uint16_t>> taken;
    // A US layout for the keys the tests use: f, g, space.
    std::map<uint32_t, uint32_t> layout{{'f', 41}, {'g', 42}, {' ', 65}};
};

TEST(HotkeyKeyComboTest, DecodingTheStoredForm) {
    struct Case {
        const char* json;
        std::optional<KeyCombo> expected;
    };
    // The JSON numbers are decimal and the expected modifiers hexadecimal: 768 is 0x300 and 6400
    // is 0x1900. 65535 and 4294967295 are the largest values accepted, and one more of either must
    // fail: cut to 16 bits, 65536 would become key code 0, which is the A key.
    const Case cases[] = {
        {R"({"doubledModifiers": false, "keyCode": 3, "modifiers": 768})", KeyCombo{3, 0x300}},
        {R"({"keyCode": 15, "modifiers": 6400})", KeyCombo{15, 0x1900}},
        {R"({"key": "space", "modifiers": 768})", KeyCombo{49, 0x300}},
        {R"({"key": "leftBracket", "keyCode": 3, "modifiers": 256})", KeyCombo{33, 0x100}},  // "key" decides
        {R"({"keyCode": 65535, "modifiers": 4294967295})", KeyCombo{65535, 0xFFFFFFFF}},
        {R"({"doubledModifiers": true, "keyCode": 3, "modifiers": 768})", std::nullopt},
        {R"({"key": "comma", "modifiers": 768})", std::nullopt},
        {R"({"key": "F", "modifiers": 768})", std::nullopt},  // legacy names are case-sensitive
        {R"({"keyCode": 65536, "modifiers": 768})", std::nullopt},  // never cut down to 0
        {R"({"keyCode": 3, "modifiers": 4294967296})", std::nullopt},
        {R"({"keyCode": -1, "modifiers": 768})", std::nullopt},
        {R"({"keyCode": 3})", std::nullopt},
        {R"({"modifiers": 768})", std::nullopt},
        {R"({"keyCode": "3", "modifiers": 768})", std::nullopt},
        {R"([3, 768])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto decoded = KeyCombo::decode(c.json);
        if (c.expected) {
            // An assertion rather than an expectation, so that a failed decode ends the test
            // before the next line asks for a value that isn't there.
            ASSERT_TRUE(decoded.isSuccess()) << decoded.error().localizedDescription();
            EXPECT_EQ(decoded.value(), *c.expected);
        } else {
            EXPECT_TRUE(decoded.isFailure());
        }
    }
    // The written form reads back.
    const KeyCombo combo{39, 0x1800};
    EXPECT_EQ(KeyCombo::decode(combo.storedJSON().value()).value(), combo);
}

TEST(HotkeyKeyComboTest, KeyNamesAndShortcutKeys) {
    // A key can be usable without having a name: 49 gives "Error" here, yet with Super it is
    // accepted as a shortcut in the event test below.
    const std::pair<uint16_t, const char*> names[] = {{3, "F"},  {0, "A"},  {29, "0"},  {39, "'"},     {42, "\\"},
                                                      {33, "["}, {41, ";"}, {49, "Error"}, {50, "Error"}, {36, "Error"}};
    for (const auto& [code, name] : names) EXPECT_EQ(KeyCombo::keyName(code), name) << code;
    int shortcutKeys = 0;
    // Each accepted code adds one, so the sum pins the size of the key table over codes 0 to 127.
    // Adding or removing a shortcut key means changing the expected count too.
    for (int code = 0; code < 128; ++code) shortcutKeys += KeyCombo::isShortcutKey(static_cast<uint16_t>(code));
    EXPECT_EQ(shortcutKeys, 42);
}

TEST(HotkeyKeyComboTest, EventsToModifiersAndKeys) {
    // The bits add up: Meta 0x100, Shift 0x200 and Alt 0x800 make 0xB00. Keypad and group switch
    // have no bit of their own and must leave the result at 0.
    EXPECT_EQ(KeyCombo::carbonModifiersFrom((Qt::MetaModifier | Qt::AltModifier | Qt::ShiftModifier).toInt()), 0xB00u);
    EXPECT_EQ(KeyCombo::carbonModifiersFrom(Qt::ControlModifier), 0x1000u);
    EXPECT_EQ(KeyCombo::carbonModifiersFrom((Qt::KeypadModifier | Qt::GroupSwitchModifier).toInt()), 0u);

    struct Case {
        uint16_t code;
        Qt::KeyboardModifiers modifiers;
        std::optional<uint16_t> expected;
    };
    const Case cases[] = {
        {0, Qt::ShiftModifier, std::nullopt},       // Shift-A: would capture typing
        {0, Qt::ShiftModifier | Qt::AltModifier, 0},
        {49, Qt::MetaModifier, 49},                 // Super-Space
        {15, Qt::ControlModifier | Qt::AltModifier, 15},
        {0, Qt::NoModifier, std::nullopt},          // a bare key
        {0, Qt::KeypadModifier, std::nullopt},
        {36, Qt::ShiftModifier, std::nullopt},      // Return
        {43, Qt::MetaModifier, std::nullopt},       // comma
        {122, Qt::ControlModifier, std::nullopt},   // F1
    };
    for (const auto& c : cases) EXPECT_EQ(KeyCombo::keyCodeFrom(c.code, c.modifiers.toInt()), c.expected) << c.code;

    // The event is built without a native key code, so the 3 has to be derived from Qt::Key_F.
    QKeyEvent superShiftF(QEvent::KeyPress, Qt::Key_F, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(HotKeyFieldViewModel::acceptedKeyCode(superShiftF), std::optional<uint16_t>(3));
    QKeyEvent plainF(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier);
    EXPECT_EQ(HotKeyFieldViewModel::acceptedKeyCode(plainF), std::nullopt);
}

TEST(HotkeyCenterTest, RegisteringReplacesTheIdentifiersShortcutAndPressesRunTheAction) {
    auto owned = std::make_unique<HotkeyTestGrabber>();
    // Taken before the move, since `owned` is empty afterwards. The grabber itself stays where it
    // is and lives as long as the center that now owns it.
    HotkeyTestGrabber& grabber = *owned;
    HotkeyCenter center(std::move(owned));
    int first = 0, second = 0;

    // Key code 3 is F, which the test layout puts at keycode 41; 0x300 splits into 0x100 for mod4
    // and 0x200 for shift.
    ASSERT_TRUE(center.registerHotkey(KeyCombo{3, 0x300}, 1, [&] { ++first; }).isSuccess());
    EXPECT_EQ(grabber.grabbed, (std::set<std::pair<uint32_t, uint16_t>>{{41, mod4 | shift}}));
    grabber.press(41, mod4 | shift);
    EXPECT_EQ(first, 1);

    // Reuses identifier 1 with Alt-G: key code 5 is found at keycode 42 and 0x800 becomes mod1.
    // Comparing the whole set shows both that the new pair was grabbed and that the old one was
    // let go.
    ASSERT_TRUE(center.registerHotkey(KeyCombo{5, 0x800}, 1, [&] { ++second; }).isSuccess());
    EXPECT_EQ(grabber.grabbed, (std::set<std::pair<uint32_t, uint16_t>>{{42, mod1}}));
    grabber.press(41, mod4 | shift);
    grabber.press(42, mod1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // A press of a key nobody registered does nothing.
    center.handle(99, shift);
    // An action may unregister its own shortcut.
    ASSERT_TRUE(center.registerHotkey(KeyCombo{49, 0x100}, 2, [&] { center.unregister(2); }).isSuccess());
    // The action removes its own registration while it is still running, so the center has to keep
    // the called function alive until it returns.
    grabber.press(65, mod4);
    EXPECT_EQ(center.registeredCombo(2), std::nullopt);
    EXPECT_EQ(center.registeredCombo(1), (KeyCombo{5, 0x800}));

    // A taken combo leaves the identifier without a registration.
    grabber.taken.insert({41, mod4 | shift});
    // The failed call also gives up the Alt-G that identifier 1 held, which is why the grabbed set
    // ends up empty. The center does not go back to the old shortcut itself; that is tested with
    // registerFromConfig below.
    auto taken = center.registerHotkey(KeyCombo{3, 0x300}, 1, [] {});
    ASSERT_TRUE(taken.isFailure());
    EXPECT_EQ(taken.error().code(), platform::HotKeyError::taken);
    EXPECT_EQ(center.registeredCombo(1), std::nullopt);
    EXPECT_TRUE(grabber.grabbed.empty());
}

TEST(HotkeyCenterTest, TheKeyIsLookedUpInTheCurrentLayout) {
    HotkeyTestGrabber grabber;
    grabber.layout = {{'f', 30}};                    // a layout where f sits elsewhere
    // Key code 3 is turned into the keysym for f and looked up in the layout, giving 30. With no f
    // in the layout the physical position 41 is used, and a code that names no key at all gives 0.
    EXPECT_EQ(grabber.keycodeForMacKeyCode(3), 30u);
    grabber.layout.clear();                          // a layout without f: the physical key
    EXPECT_EQ(grabber.keycodeForMacKeyCode(3), 41u);
    EXPECT_EQ(grabber.keycodeForMacKeyCode(65535), 0u);
}

class HotkeyConfigTest : public ::testing::Test {
protected:
    HotkeyConfigTest() {
        auto owned = std::make_unique<HotkeyTestGrabber>();
        // Keeps a plain pointer for inspecting and pressing keys before ownership passes to the
        // center; it is valid only while `center_` lives.
        grabber_ = owned.get();
        center_ = std::make_unique<HotkeyCenter>(std::move(owned));
    }
    platform::Result<void> registerFromConfig() {
        return GlobalHotkeys::registerFromConfig(config_, *center_, [this] { ++toggles_; });
    }

    // Must stay declared before `config_`, whose initialiser uses it, as members are initialised
    // in order of declaration.
    std::shared_ptr<platform::UserDefaults> defaults_ =
        std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/.config/hotkey-test/defaults.json");
    lumbra::Config config_{std::make_shared<basalt::ConfigUserDefaults>(defaults_)};
    HotkeyTestGrabber* grabber_ = nullptr;
    std::unique_ptr<HotkeyCenter> center_;
    int toggles_ = 0;
};

TEST_F(HotkeyConfigTest, TheStoredShortcutTogglesTheMainWindow) {
    ASSERT_TRUE(registerFromConfig().isSuccess());
    EXPECT_EQ(center_->registeredCombo(GlobalHotkeys::mainWndToggleID), KeyCombo::defaultCombo());
    grabber_->press(41, mod4 | shift);
    EXPECT_EQ(toggles_, 1);
    // The last failure is kept statically rather than in the fixture, so it outlives a single
    // test; after a successful registration it has to be empty.
    EXPECT_EQ(GlobalHotkeys::lastFailure(), std::nullopt);

    // Text that does not decode registers the default, and is left as it is.
    config_.hotkeyOpenAppJson.setValue(R"({"doubledModifiers": true, "keyCode": 5, "modifiers": 2048})");
    // Were the doubled modifiers ignored, this text would give Alt-G (5 with 2048, or 0x800).
    // Getting the default shows that the text was refused as a whole.
    ASSERT_TRUE(registerFromConfig().isSuccess());
    EXPECT_EQ(center_->registeredCombo(GlobalHotkeys::mainWndToggleID), KeyCombo::defaultCombo());
    EXPECT_NE(config_.hotkeyOpenAppJson.value().find("true"), std::string::npos);
}

TEST_F(HotkeyConfigTest, ANewShortcutThatCannotBeRegisteredKeepsTheOldOne) {
    config_.setHotkeyOpenAppCombo(KeyCombo{49, 0x100});  // Super-Space
    ASSERT_TRUE(registerFromConfig().isSuccess());
    // A copy of the text for Super-Space, taken before the next setter overwrites it, to compare
    // with what the failed registration puts back.
    const std::string working = config_.hotkeyOpenAppJson.value();

    // The user records Alt-G, which another application holds.
    grabber_->taken.insert({42, mod1});
    // The new combo goes into the store first and is registered from there, so a refusal has to
    // undo two things: the grab and the stored text.
    config_.setHotkeyOpenAppCombo(KeyCombo{5, 0x800});
    auto result = registerFromConfig();
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().code(), platform::HotKeyError::taken);
    EXPECT_EQ(GlobalHotkeys::lastFailure()->code(), platform::HotKeyError::taken);
    EXPECT_FALSE(GlobalHotkeys::failureReason(result.error()).empty());

    // The old shortcut still works and the store says so.
    EXPECT_EQ(center_->registeredCombo(GlobalHotkeys::mainWndToggleID), (KeyCombo{49, 0x100}));
    EXPECT_EQ(config_.hotkeyOpenAppJson.value(), working);
    // The registered combo alone would not show that the key is grabbed again; the press proves
    // the old shortcut really reaches the action.
    grabber_->press(65, mod4);
    EXPECT_EQ(toggles_, 1);
}

TEST_F(HotkeyConfigTest, AFailureAtStartUpLeavesTheStoreAlone) {
    // Holds the default Super-Shift-F before anything was registered. With no earlier shortcut to
    // return to, the identifier stays empty and the stored text must not be replaced.
    grabber_->taken.insert({41, mod4 | shift});
    const std::string stored = config_.hotkeyOpenAppJson.value();
    ASSERT_TRUE(registerFromConfig().isFailure());
    EXPECT_EQ(center_->registeredCombo(GlobalHotkeys::mainWndToggleID), std::nullopt);
    EXPECT_EQ(config_.hotkeyOpenAppJson.value(), stored);
}

}  // namespace
