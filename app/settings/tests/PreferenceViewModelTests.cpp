/*
 * These tests drive a PreferenceViewModel over a store kept in a real file: key presses while a
 * shortcut is recorded, and the values the model shows at creation and after the store changes.
 * The model gets a registration callback that counts its calls and may refuse, so a test sees both
 * what was stored and whether a registration was tried. Tests that change the stored lists behind
 * a live model drain the main queue before they read its lists again.
 */
#include "app/settings/PreferenceViewModel.h"
#include "app/base/SettingsNotice.h"
#include "app/settings/tests/SettingsTestSupport.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/ui/GlobalHotKey.h"

#include <gtest/gtest.h>

namespace {

using lumbra::KeyCombo;
using lumbra::PrefTab;
using lumbra::PreferenceViewModel;
using platform::EventDisposition;
using namespace lumbra::settingstest;

// The callback given to the model captures this fixture, so a model must not outlive it; the tests
// keep theirs in local variables.
class PrefViewModelTest : public ::testing::Test {
protected:
    // Declared ahead of the store because members are built in order: the manual clock is in place
    // before the store exists and goes away after it.
    platform::ScopedManualClock clock;
    StoreOnFile store;
    lumbra::SettingsNotice notice;
    int registrations = 0;
    // Empty means the registration succeeds. The callback reads it on every call, so a test may
    // set it after makeModel().
    std::optional<platform::Error> refuse;
    std::unique_ptr<PreferenceViewModel> makeModel() {
        return std::make_unique<PreferenceViewModel>(*store.config, [this]() -> platform::Result<void> {
            ++registrations;
            if (refuse) return *refuse;
            return {};
        }, false, notice);
    }
};

TEST_F(PrefViewModelTest, KeyDownTable) {
    constexpr std::uint16_t keyA = 0, keyF = 3, space = 49, escape = 53;
    struct Row {
        const char* name;
        PrefTab tab;
        bool editMode;
        std::uint16_t key;
        Qt::KeyboardModifiers mods;
        EventDisposition expected;
        std::optional<KeyCombo> stored;  // what the store holds afterwards when it changed
        bool editModeAfter;
    };
    // Ctrl reads as Command in the event's flags; Super is the shortcut's Command.
    const Row rows[] = {
        {"Shift-A recording: a Shift-only grab takes typing", PrefTab::shortcutsTab, true, keyA, Qt::ShiftModifier,
         EventDisposition::pass, std::nullopt, true},
        {"A recording", PrefTab::shortcutsTab, true, keyA, Qt::NoModifier, EventDisposition::pass, std::nullopt, true},
        {"Ctrl-A recording", PrefTab::shortcutsTab, true, keyA, Qt::ControlModifier, EventDisposition::swallow,
         KeyCombo{keyA, KeyCombo::controlKey}, false},
        {"Super-Shift-F recording", PrefTab::shortcutsTab, true, keyF, Qt::MetaModifier | Qt::ShiftModifier,
         EventDisposition::swallow, KeyCombo{keyF, KeyCombo::commandKey | KeyCombo::shiftKey}, false},
        {"Alt-Space recording", PrefTab::shortcutsTab, true, space, Qt::AltModifier, EventDisposition::swallow,
         KeyCombo{space, KeyCombo::optionKey}, false},
        {"Escape recording", PrefTab::shortcutsTab, true, escape, Qt::NoModifier, EventDisposition::swallow, std::nullopt, false},
        {"Ctrl-A not recording", PrefTab::shortcutsTab, false, keyA, Qt::ControlModifier, EventDisposition::pass,
         std::nullopt, false},
        {"Ctrl-A on another tab", PrefTab::viewTab, true, keyA, Qt::ControlModifier, EventDisposition::pass, std::nullopt, true},
        {"Escape on another tab", PrefTab::watchListTab, true, escape, Qt::NoModifier, EventDisposition::pass, std::nullopt,
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The store outlives the loop, so a shortcut stored by one row would otherwise reach the
        // next. Rows that expect no change compare against this default.
        store.config->setHotkeyOpenAppCombo(KeyCombo::defaultCombo());
        // Zeroed after the store is set and before the model is made, so the count checked below
        // also shows that creating a model registers nothing.
        registrations = 0;
        auto model = makeModel();
        model->activeTab = row.tab;
        model->mainWndHKEditMode = row.editMode;
        EXPECT_EQ(model->handleKeyDown(keyDown(row.key, row.mods)), row.expected);
        EXPECT_EQ(model->mainWndHKEditMode.get(), row.editModeAfter);
        // A row without a stored shortcut expects the default to remain. Escape while recording,
        // for example, is swallowed and ends edit mode but leaves store, display and count as they
        // were.
        const KeyCombo expected = row.stored.value_or(KeyCombo::defaultCombo());
        EXPECT_EQ(model->storedHotkey(), expected);
        EXPECT_EQ(model->toogleMainWndHotkey.get(), expected);
        EXPECT_EQ(registrations, row.stored ? 1 : 0);
        if (row.stored) {
            // On disk at once: a second store on the file reads it without the debounce.
            platform::UserDefaults second(defaultsPath());
            auto text = second.stringForKey("hotkeyOpenApp");
            // A missing entry ends the whole test here, since the next line dereferences it.
            ASSERT_TRUE(text);
            EXPECT_EQ(KeyCombo::decode(*text).value(), expected);
        }
    }
}

TEST_F(PrefViewModelTest, ARefusedShortcutShowsTheOneInEffectAndWhy) {
    // The registration puts the previous shortcut back in the store, as the real one does.
    refuse = platform::Error(std::string(platform::HotKeyError::domain), platform::HotKeyError::taken, "taken");
    auto restore = [&] { store.config->setHotkeyOpenAppCombo(KeyCombo::defaultCombo()); };
    // The fixture's callback refuses but leaves the store alone. This one puts the default back
    // before it returns the error, so the model finds the shortcut in effect when it learns of the
    // refusal.
    auto model2 = std::make_unique<PreferenceViewModel>(*store.config, [&]() -> platform::Result<void> {
        ++registrations;
        restore();
        return *refuse;
    }, false, notice);
    model2->activeTab = PrefTab::shortcutsTab;
    model2->mainWndHKEditMode = true;
    // The same press as the table's Ctrl-A row: it is swallowed and ends recording even though the
    // registration fails.
    EXPECT_EQ(model2->handleKeyDown(keyDown(0, Qt::ControlModifier)), EventDisposition::swallow);
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(model2->toogleMainWndHotkey.get(), KeyCombo::defaultCombo());
    EXPECT_FALSE(model2->registrationFailure.get().empty());
    EXPECT_FALSE(model2->mainWndHKEditMode.get());
}

TEST_F(PrefViewModelTest, ListsFollowTheStoreWithoutRepeatsAndKeepSelections) {
    // The repeated zip is there on purpose: it still shows at creation, as pdf, zip, zip, while
    // the repeats written further down are gone once the model has followed the store.
    store.config->ignoredExtensionsJSON.setValue(R"(["zip","pdf","zip"])");
    store.config->ignoredDirsJSON.setValue(R"([])");
    store.config->watchListJSON.setValue(R"(["file:///w/b/","file:///w/a/"])");
    auto model = makeModel();
    // At creation: as stored (extensions sorted), first entries selected.
    EXPECT_EQ(model->ignoreExts.get(), (std::vector<std::string>{"pdf", "zip", "zip"}));
    EXPECT_EQ(model->ignoreExtsSelection.get(), (std::set<std::string>{"pdf"}));
    EXPECT_TRUE(model->ignoreDirs.get().empty());
    EXPECT_TRUE(model->ignoreDirsSelection.get().empty());
    EXPECT_EQ(model->watchListSelection.get().size(), 1u);

    store.config->ignoredExtensionsJSON.setValue(R"(["txt","md","txt"])");
    store.config->watchListJSON.setValue(R"(["file:///w/c/","file:///w/c/","file:///w/a/"])");
    // The model takes over store changes in a later main queue turn, so its lists are read after
    // this.
    platform::test::drainMainQueue();
    EXPECT_EQ(model->ignoreExts.get(), (std::vector<std::string>{"md", "txt"}));
    ASSERT_EQ(model->watchList.get().size(), 2u);
    // The watch list keeps the stored order, c before a, where extensions come out sorted: txt,
    // md, txt becomes md, txt.
    EXPECT_EQ(model->watchList.get()[0].path(), "/w/c");
    // The selection is the page's: never corrected when its list changes.
    EXPECT_EQ(model->ignoreExtsSelection.get(), (std::set<std::string>{"pdf"}));
}

TEST_F(PrefViewModelTest, ABrokenStoredShortcutShowsTheDefault) {
    // Set before the model is made, so it is the creation path that meets text it cannot decode.
    store.config->hotkeyOpenAppJson.setValue("{not json");
    auto model = makeModel();
    EXPECT_EQ(model->toogleMainWndHotkey.get(), KeyCombo::defaultCombo());
}

}  // namespace
