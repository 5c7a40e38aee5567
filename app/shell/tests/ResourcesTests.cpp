// The application's own translation tables: complete, well-formed and used by the lookup.

#include "app/base/SettingsNotice.h"
#include "app/shell/LumbraApp.h"

#include "Divodizara/core/Errors.h"
#include "Divodizara/flow/ErrorPool.h"
#include "Divodizara/flow/ErrorsView.h"
#include "Pavane/foundation/Localization.h"
#include "Pavane/foundation/StringsTable.h"

#include "platform/core/Bundle.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <set>
#include <string>

namespace {

// Checks the translation tables against the English one, then the lookup that serves them, then
// widgets that show looked-up text. The key and argument test loads the .strings files directly,
// so a fault in a table shows up apart from a fault in the lookup. The other tests go through
// pavane::localized or an ErrorsView. The error line test also changes state that outlives it, the
// forced locale and the installed lookups, and sets it back at its end. A new language has to be
// added to this list to be covered by the table checks.
const char* const languages[] = {"en", "de", "es", "ru", "uk"};

// Gives null when the bundle has no folder for the language; the callers assert on that before
// they use the table.
std::shared_ptr<const pavane::StringsTable> table(const std::string& language) {
    auto folder = platform::Bundle::main().path(language, "lproj");
    if (!folder) return nullptr;
    return pavane::StringsTable::load(*folder + "/Localizable.strings");
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes behind the whole match, so "%@ of %@" counts 2 and matches do not
    // overlap. The searched text must not be empty, or the position would stop advancing.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(ResourcesTests, EveryLanguageHasEveryKeyWithTheSameArguments) {
    auto english = table("en");
    ASSERT_TRUE(english) << "no en.lproj in the resource folder";
    EXPECT_TRUE(english->problems().empty());
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        auto t = table(language);
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->problems().empty()) << t->problems().front();
        // The key loop below finds keys missing from a translation but not extra ones; equal sizes
        // close that gap.
        EXPECT_EQ(t->size(), english->size());
        for (const auto& [key, value] : english->entries()) {
            auto translated = t->value(key);
            ASSERT_TRUE(translated) << key;
            EXPECT_FALSE(translated->empty()) << key;
            EXPECT_EQ(count(*translated, "%@"), count(value, "%@")) << key;
        }
    }
}

TEST(ResourcesTests, TheShellKeysAreTranslated) {
    for (const char* key : {"settings_general_quit", "menu_whats_new", "menu_rebuild_index", "settings_from_menubar",
                            "alert_rebuild_title", "common_cancel", "common_dont_ask_again", "about_wnd_title"}) {
        SCOPED_TRACE(key);
        std::set<std::string> texts;
        for (const char* language : languages) texts.insert(pavane::localized(key, std::string(language), {"Lumbra"}));
        // Equal texts merge in the set, so 4 of 5 lets one pair of languages share a word.
        EXPECT_GE(texts.size(), 4u) << "five languages should not share one text";
        for (const auto& text : texts) EXPECT_NE(text, key);
    }
    EXPECT_EQ(pavane::localized("about_wnd_title", std::string("uk"), {"Lumbra"}), "Про Lumbra");
    // A locale with a region has to reach the table of its language.
    EXPECT_EQ(pavane::localized("settings_general_quit", std::string("de_CH"), {}), "Lumbra beenden");
}

// Divodizara's error line speaks the interface language once the application installed its
// lookup; without one its texts read as written.
TEST(ResourcesTests, TheErrorLineOfATaskPoolIsTranslated) {
    auto pool = divodizara::ErrorPool::make();
    pool->append(divodizara::WTF("disk full", 0));
    const auto made = [&] {
        auto view = std::make_unique<divodizara::ErrorsView>(divodizara::ErrorsViewModel::make(pool));
        platform::test::runMainUntil([&] { return !view->isHidden(); });
        return view;
    };
    // German is forced before a lookup is installed, so the English "Dismiss" shows that the
    // locale alone translates nothing.
    pavane::setForceCurrentLocale(std::string("de"));
    auto plain = made();
    EXPECT_EQ(plain->dismissButton()->text(), "Dismiss");

    lumbra::LumbraApp::installInterfaceTexts();
    struct Case {
        const char* language;
        const char* dismiss;
        const char* error;
    } cases[] = {{"en", "Dismiss", "Error: "}, {"de", "Schließen", "Fehler: "}, {"uk", "Закрити", "Помилка: "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        pavane::setForceCurrentLocale(std::string(c.language));
        auto view = made();
        EXPECT_EQ(view->dismissButton()->text(), QString::fromUtf8(c.dismiss));
        const auto* label = view->errorButton()->findChild<QLabel*>();
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->text().contains(QString::fromUtf8(c.error).toHtmlEscaped())) << label->text().toStdString();
    }
    // Clears the forced locale and the texts of both classes, so tests that run later in this
    // process start without them.
    pavane::setForceCurrentLocale(std::nullopt);
    divodizara::ErrorsView::installTexts({});
    lumbra::SettingsNotice::installTexts({});
}

}  // namespace
