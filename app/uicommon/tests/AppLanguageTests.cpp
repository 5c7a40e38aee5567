// The in-app language switch: stored, applied to every lookup, announced, and the menus follow.

#include "app/uicommon/AppLanguage.h"
#include "app/uicommon/QtTranslations.h"

#include "Pavane/foundation/Localization.h"
#include "Pavane/foundation/StringsTable.h"
#include "platform/core/Bundle.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using lumbra::AppLanguage;
using platform::test::tempHome;

class AppLanguageSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        pavane::setForceCurrentLocale(std::string("en"));
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            "lbLanguageDidChange", nullptr, [this](const platform::Notification&) { ++posted_; });
    }
    void TearDown() override {
        pavane::setForceCurrentLocale(std::nullopt);
        lumbra::followInterfaceLanguage();  // Qt's catalogue follows the switches too
    }
    std::string path() const { return tempHome() + "/.config/app-language-test/defaults.json"; }

    std::unique_ptr<platform::UserDefaults> defaults_ = std::make_unique<platform::UserDefaults>(path());
    std::vector<std::string> announced_;
    AppLanguage::Announcer announce_ = [this](const std::string& text) { announced_.push_back(text); };
    int posted_ = 0;
    platform::NotificationCenter::ObserverToken token_;
};

TEST_F(AppLanguageSwitchTest, ASwitchIsStoredAppliedPostedAnnouncedAndSurvivesARestart) {
    {
        AppLanguage language(*defaults_, announce_);
        EXPECT_EQ(language.code.get(), std::nullopt);
        language.set(std::string("de"));
        EXPECT_EQ(language.code.get(), std::optional<std::string>("de"));
        EXPECT_EQ(language.updateCounter.get(), 1);
        EXPECT_EQ(defaults_->stringForKey("uiLanguage"), std::optional<std::string>("de"));
        EXPECT_EQ(pavane::forceCurrentLocale(), std::optional<std::string>("de"));
        EXPECT_EQ(pavane::localized("menu_rebuild_index"), "Index neu aufbauen");
        EXPECT_EQ(posted_, 1);
        ASSERT_EQ(announced_.size(), 1u);
        EXPECT_EQ(announced_[0], "Sprache: Deutsch");  // composed in the new language

        // The language in effect: nothing is written, posted or announced.
        language.set(std::string("de"));
        EXPECT_EQ(language.updateCounter.get(), 1);
        EXPECT_EQ(posted_, 1);
        EXPECT_EQ(announced_.size(), 1u);
    }
    // A restart reads the stored choice.
    defaults_.reset();
    defaults_ = std::make_unique<platform::UserDefaults>(path());
    AppLanguage restarted(*defaults_);
    EXPECT_EQ(restarted.code.get(), std::optional<std::string>("de"));

    // Back to the system language: the key goes, the forced locale too.
    restarted.set(std::nullopt);
    EXPECT_EQ(defaults_->objectForKey("uiLanguage"), std::nullopt);
    EXPECT_EQ(pavane::forceCurrentLocale(), std::nullopt);
    EXPECT_EQ(posted_, 2);
    EXPECT_EQ(restarted.updateCounter.get(), 1);
}

TEST_F(AppLanguageSwitchTest, OnlyTheFiveCodesAreReadBack) {
    for (const char* stored : {"DE", "fr", "de_DE", "", "en "}) {
        SCOPED_TRACE(stored);
        defaults_->set(platform::DefaultsValue(stored), "uiLanguage");
        EXPECT_EQ(AppLanguage(*defaults_).code.get(), std::nullopt);
    }
    for (const auto& code : AppLanguage::supportedCodes()) {
        defaults_->set(platform::DefaultsValue(code), "uiLanguage");
        EXPECT_EQ(AppLanguage(*defaults_).code.get(), std::optional<std::string>(code));
    }
    // Nor does a switch take anything else.
    AppLanguage language(*defaults_, announce_);
    for (const char* refused : {"fr", "DE", "", "../en"}) {
        language.set(std::string(refused));
        EXPECT_EQ(language.code.get(), std::optional<std::string>("uk"));
    }
    EXPECT_EQ(posted_, 0);
    EXPECT_EQ(defaults_->stringForKey("uiLanguage"), std::optional<std::string>("uk"));
}

TEST_F(AppLanguageSwitchTest, DisplayNames) {
    EXPECT_EQ(AppLanguage::displayName(""), "System");
    EXPECT_EQ(AppLanguage::displayName("uk"), "Українська");
    EXPECT_EQ(AppLanguage::displayName("pt"), "pt");
    pavane::setForceCurrentLocale(std::string("ru"));
    EXPECT_EQ(AppLanguage::displayName(""), pavane::localized("settings_general_language_system", std::string("ru"), {}));
}

// The menu titles the shell's command table gives (the shell's tests hold the table to them).
const std::vector<std::string> menuTitleKeys = {"menu_whats_new",     "menu_website",         "menu_request_feature",
                                                "menu_rate_app",      "menu_check_updates",   "menu_rebuild_index",
                                                "main_window_support", "main_window_settings", "settings_from_menubar"};

TEST_F(AppLanguageSwitchTest, RegisteredMenusAreRetitledOnASwitchAndWhenTheyOpen) {
    AppLanguage::installObservers(menuTitleKeys);
    AppLanguage::installObservers(menuTitleKeys);  // a second call adds nothing

    auto* statusMenu = new QMenu();
    QAction* rebuild = statusMenu->addAction(pavane::localizedQString("menu_rebuild_index"));
    QAction* own = statusMenu->addAction("Lumbra");
    QMenu* help = statusMenu->addMenu("Help");
    QAction* support = help->addAction(pavane::localizedQString("main_window_support"));
    AppLanguage::addMainMenu(statusMenu);
    auto* contextMenu = new QMenu();
    QAction* tileSettings = contextMenu->addAction(pavane::localizedQString("main_window_settings"));

    AppLanguage language(*defaults_, announce_);
    language.set(std::string("es"));
    platform::test::drainMainQueue();
    EXPECT_EQ(rebuild->text().toStdString(), pavane::localized("menu_rebuild_index", std::string("es"), {}));
    EXPECT_NE(rebuild->text().toStdString(), pavane::localized("menu_rebuild_index", std::string("en"), {}));
    EXPECT_EQ(support->text().toStdString(), pavane::localized("main_window_support", std::string("es"), {}));
    EXPECT_EQ(own->text(), "Lumbra");  // not a menu title of the table
    EXPECT_EQ(tileSettings->text().toStdString(), pavane::localized("main_window_settings", std::string("en"), {}));

    // An item added in another language meanwhile is put right when its menu opens; a context
    // menu opening is left alone.
    QAction* late = help->addAction(pavane::localizedQString("menu_check_updates", std::string("uk"), {}));
    help->popup(QPoint(10, 10));
    contextMenu->popup(QPoint(10, 10));
    platform::test::drainMainQueue();
    EXPECT_EQ(late->text().toStdString(), pavane::localized("menu_check_updates", std::string("es"), {}));
    EXPECT_EQ(tileSettings->text().toStdString(), pavane::localized("main_window_settings", std::string("en"), {}));
    help->hide();
    contextMenu->hide();
    delete contextMenu;
    delete statusMenu;
}

TEST_F(AppLanguageSwitchTest, WindowRootsRetitleThemselvesWhileTheyLive) {
    auto* title = new QLabel();
    lumbra::observesAppLanguage(title, [title] { title->setText(pavane::localizedQString("settings_window_title")); });
    AppLanguage language(*defaults_, announce_);
    language.set(std::string("uk"));
    platform::test::drainMainQueue();
    EXPECT_EQ(title->text().toStdString(), "Налаштування");
    delete title;
    language.set(std::string("ru"));  // nothing left to re-title
    platform::test::drainMainQueue();

    // The screen-reader alert goes to a hidden label without trouble.
    AppLanguage spoken(*defaults_);
    spoken.set(std::string("es"));
    platform::test::drainMainQueue();
}

// Each table speaks to the person in one form throughout: the one most of its texts use (German
// and Spanish the familiar, Russian and Ukrainian the polite). Before, the German onboarding and
// the release notes said "du" while the settings and "Drücken Sie dieses Tastenkürzel" said "Sie".
// German's polite "Sie", "Ihr…" and "Ihnen" are capitalised wherever they stand; inside a
// sentence a capital one is the address, at a sentence's start it may be "they" or "its".
TEST(TranslationTables, EachLanguageAddressesThePersonInOneForm) {
    const struct {
        const char* language;
        const char* otherForm;  // a match is a text in the form the table does not use
    } forms[] = {
        {"de", R"((?<!^)(?<![.:!?] )\b(Sie|Ihre?[mnrs]?|Ihnen)\b)"},
        {"es", R"(\b(usted|ustedes)\b)"},
        {"ru", R"(\b(ты|тебя|тебе|тобой|твой|твоя|твоё|твое|твои|твоих|твоим|твоими|твоей|твоего|твоему|твою)\b)"},
        {"uk", R"(\b(ти|тебе|тобі|тобою|твій|твоя|твоє|твої|твоїх|твоїм|твоїми|твоєї|твого|твоєму|твою)\b)"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.language);
        const auto folder = platform::Bundle::main().path(form.language, "lproj");
        ASSERT_TRUE(folder);
        const auto table = pavane::StringsTable::load(*folder + "/Localizable.strings");
        ASSERT_TRUE(table);
        const QRegularExpression other(QString::fromUtf8(form.otherForm),
                                       QRegularExpression::UseUnicodePropertiesOption |
                                           (std::string(form.language) == "de" ? QRegularExpression::NoPatternOption
                                                                               : QRegularExpression::CaseInsensitiveOption));
        ASSERT_TRUE(other.isValid()) << other.errorString().toStdString();
        for (const auto& [key, text] : table->entries())
            EXPECT_FALSE(other.match(QString::fromStdString(text)).hasMatch()) << key << " = " << text;
    }
}

}  // namespace
