/*
 * Tests text lookup by key, and the dates, images and widget locales that go with it. A lookup
 * takes the explicit locale if given, else the forced one, else the system's, reduces it to a
 * language code, picks that language's folder or the English one, and retries in English when the
 * result equals the key. Arguments go into the text once, whichever table it came from. The forced
 * locale and LUMBRA_RESOURCES are process-wide, so the fixture sets them up before a test and
 * clears them after it.
 */
#include "Pavane/foundation/Localization.h"

#include "platform/testsupport/TempHome.h"

#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using pavane::localized;
using pavane::localizedLookup;
using pavane::setForceCurrentLocale;

// A resource folder of our own, with English and German tables (no other language).
class LocalizationTests : public ::testing::Test {
protected:
    void SetUp() override {
        resources = platform::test::tempHome() + "/resources";
        // The English table is the one lookups fall back to. In two_lines the C++ literal leaves
        // two backslashes and an n in the file, and the lookup is expected to give a real line
        // break. The entries raw and bad_format hold conversions that must survive when no
        // argument fits them.
        platform::test::writeFile(resources + "/en.lproj/Localizable.strings",
                                  "\"greeting\" = \"Hello\";\n"
                                  "\"only_en\" = \"English only\";\n"
                                  "\"about_wnd_title\" = \"About %@\";\n"
                                  "\"count\" = \"%d items in %@\";\n"
                                  "\"two_lines\" = \"first\\\\nsecond\";\n"
                                  "\"raw\" = \"%@ and 100%% and %d\";\n"
                                  "\"bad_format\" = \"%s %n %@ %@\";\n"
                                  "\"same_in_de\" = \"Same\";\n");
        // German lacks only_en and count, among others, and maps same_in_de to its own key, so
        // these reach the English retry. The last entry has no semicolon, and the entries before
        // it are still read.
        platform::test::writeFile(resources + "/de.lproj/Localizable.strings",
                                  "\"greeting\" = \"Hallo\";\n"
                                  "\"about_wnd_title\" = \"Über %@\";\n"
                                  "\"same_in_de\" = \"same_in_de\";\n"
                                  "\"broken\" = \"missing semicolon\"\n");
        ::setenv("LUMBRA_RESOURCES", resources.c_str(), 1);
        // A locale forced by an earlier test would otherwise decide the lookups here.
        setForceCurrentLocale(std::nullopt);
    }
    void TearDown() override {
        ::unsetenv("LUMBRA_RESOURCES");
        setForceCurrentLocale(std::nullopt);
    }
    std::string resources;
};

TEST_F(LocalizationTests, ForcedLocaleChoosesTheTableAndEnglishFillsTheGaps) {
    setForceCurrentLocale("de");
    EXPECT_EQ(localized("greeting"), "Hallo");
    EXPECT_EQ(localized("only_en"), "English only") << "missing in German: the English retry";
    EXPECT_EQ(localized("same_in_de"), "Same") << "a translation equal to its key also retries";
    EXPECT_EQ(localized("nowhere_at_all"), "nowhere_at_all");

    setForceCurrentLocale("de_AT");
    EXPECT_EQ(localized("greeting"), "Hallo") << "regional variants read the language's folder";

    setForceCurrentLocale("fr");
    EXPECT_EQ(localized("greeting"), "Hello") << "no French folder: the English folder";

    // The forced locale is still fr, which gives Hello above, so Hallo can come from the argument
    // alone.
    EXPECT_EQ(localized("greeting", std::string("de"), {}), "Hallo") << "an explicit locale beats the forced one";

    setForceCurrentLocale(std::nullopt);
    // The system locale differs between machines, so the two calls are compared with each other
    // instead of with a fixed text.
    EXPECT_EQ(localized("greeting"), localized("greeting", pavane::systemLocaleIdentifier(), {}));
}

TEST_F(LocalizationTests, ArgumentsAreAppliedOnceOnEitherPathAndOnlyWhenGiven) {
    setForceCurrentLocale("de");
    EXPECT_EQ(localized("about_wnd_title", std::nullopt, {"Lumbra"}), "Über Lumbra");
    EXPECT_EQ(localized("count", std::nullopt, {3, "Downloads"}), "3 items in Downloads")
        << "formatted by the English retry, exactly once";
    EXPECT_EQ(localized("raw"), "%@ and 100%% and %d") << "no arguments: no formatting";
    // The single argument fills the first %@; the second has none left and stays as it is.
    EXPECT_EQ(localized("bad_format", std::nullopt, {"a"}), "%s %n a %@") << "unknown conversions stay text";
    EXPECT_EQ(localized("two_lines"), "first\nsecond");
}

TEST_F(LocalizationTests, WithoutAnyFolderTheErrorTextStandsInForTheText) {
    std::filesystem::remove_all(resources + "/en.lproj");
    std::filesystem::remove_all(resources + "/de.lproj");
    EXPECT_EQ(localized("main_window_recents_timeline_footer", std::string("fr_FR"), {}),
              "LOCALIZTION ERROR: fr_FR, key:main_window_recents_timeline_footer");
    EXPECT_EQ(localized("about_wnd_title", std::string("fr_FR"), {"x"}), "LOCALIZTION ERROR: fr_FR, key:about_wnd_title")
        << "the error text is not formatted";
}

TEST_F(LocalizationTests, AnLprojThatIsNotAFolderFallsBackToEnglish) {
    platform::test::writeFile(resources + "/es.lproj", "not a folder");
    EXPECT_EQ(localizedLookup("greeting", "es", {}), "Hello");
}

TEST_F(LocalizationTests, ChangedTablesAndLocalesTakeEffectAtTheNextLookup) {
    setForceCurrentLocale("de");
    EXPECT_EQ(localized("greeting"), "Hallo");
    // No reset call follows, so the lookup itself has to pick up the rewritten table.
    platform::test::writeFile(resources + "/de.lproj/Localizable.strings", "\"greeting\" = \"Guten Tag\";\n");
    EXPECT_EQ(localized("greeting"), "Guten Tag");
    setForceCurrentLocale("en");
    EXPECT_EQ(localized("greeting"), "Hello");
}

TEST_F(LocalizationTests, FoldersThatComeAndGoTakeEffectAtTheNextLookup) {
    setForceCurrentLocale("de");
    EXPECT_EQ(localized("greeting"), "Hallo");
    std::filesystem::remove_all(resources + "/de.lproj");
    // localizedLookup makes no English retry, so Hello comes from the choice of folder: without
    // de.lproj, the English folder is read.
    EXPECT_EQ(localizedLookup("greeting", "de", {}), "Hello") << "the German folder is gone: the English one";

    // A language folder without a table still is the language's folder: the key, then English.
    std::filesystem::create_directories(resources + "/de.lproj");
    EXPECT_EQ(localizedLookup("greeting", "de", {}), "greeting");
    EXPECT_EQ(localized("greeting"), "Hello");

    platform::test::writeFile(resources + "/de.lproj/Localizable.strings", "\"greeting\" = \"Servus\";\n");
    EXPECT_EQ(localized("greeting"), "Servus");
}

TEST(LanguageCodeTests, OnlyWellFormedIdentifiersBecomeFolderNames) {
    struct Case {
        const char* identifier;
        std::optional<std::string> code;
    };
    // The first part must be two or three lower-case letters, and it alone becomes the code:
    // sr_Latn_RS gives sr. A bad later part rejects the whole identifier instead of being cut off,
    // so an empty one (de_), a single letter (de-x) or an encoding (de_DE.UTF-8) gives no code.
    // The last entry ends in an accented letter in UTF-8, which is not accepted either.
    const Case cases[] = {
        {"de", "de"},         {"en_GB", "en"},         {"en-US", "en"},      {"zh-Hans", "zh"},
        {"sr_Latn_RS", "sr"}, {"es_419", "es"},        {"ast", "ast"},       {"uk_UA", "uk"},
        {"", std::nullopt},   {"e", std::nullopt},     {"engl", std::nullopt}, {"EN", std::nullopt},
        {"C", std::nullopt},  {"../de", std::nullopt}, {"de/..", std::nullopt}, {"de_", std::nullopt},
        {"de-x", std::nullopt}, {"de_DE.UTF-8", std::nullopt}, {"de DE", std::nullopt},
        {"de_DE@euro", std::nullopt}, {"en_a_b_c_d", std::nullopt}, {"d\xC3\xA9", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(pavane::languageCode(c.identifier), c.code);
    }
}

TEST_F(LocalizationTests, AMalformedLocaleNeverReachesTheFileSystem) {
    // A folder a crafted identifier would name if it were used as a path.
    platform::test::writeFile(platform::test::tempHome() + "/x.lproj/Localizable.strings", "\"greeting\" = \"pwned\";");
    // Joined to the resource folder, ../x would lead to the x.lproj just written beside it. The
    // result is the error text and not the English greeting, so a malformed locale does not fall
    // back to the English folder as fr does.
    setForceCurrentLocale("../x");
    EXPECT_EQ(localized("greeting"), "LOCALIZTION ERROR: ../x, key:greeting");
}

}  // namespace

// Keys handed to controls as keys: the forced locale, the English retry, and formatting only when
// an argument list is present (an empty one too).
TEST_F(LocalizationTests, KeysFormatOnlyWithAPresentArgumentList) {
    using pavane::LocalizedStringKey;
    setForceCurrentLocale("de");
    EXPECT_EQ(pavane::localized(LocalizedStringKey{"greeting"}), "Hallo");
    EXPECT_EQ(pavane::localizedEn(LocalizedStringKey{"greeting"}), "Hello");
    EXPECT_EQ(pavane::localized(LocalizedStringKey{"only_en"}), "English only");
    EXPECT_EQ(pavane::localized(LocalizedStringKey{"nowhere_at_all"}), "nowhere_at_all");
    // An absent list and an empty one differ: with the empty list raw is formatted, so %% becomes
    // %, while %@ and %d stay since no argument fits them.
    struct Case {
        const char* key;
        std::optional<std::vector<pavane::LocalizedArg>> params;
        const char* want;
    } cases[] = {
        {"raw", std::nullopt, "%@ and 100%% and %d"},
        {"raw", std::vector<pavane::LocalizedArg>{}, "%@ and 100% and %d"},
        {"about_wnd_title", std::vector<pavane::LocalizedArg>{"Lumbra"}, "Über Lumbra"},
        {"count", std::vector<pavane::LocalizedArg>{3, "Docs"}, "3 items in Docs"},  // English only
        {"two_lines", std::nullopt, "first\nsecond"},
    };
    for (const auto& c : cases) EXPECT_EQ(pavane::localizedStr(LocalizedStringKey{c.key}, c.params), c.want) << c.key;
    // The explicit locale wins over the forced German, which would give Hallo.
    EXPECT_EQ(pavane::localizedStr(LocalizedStringKey{"greeting"}, std::nullopt, std::string(pavane::Locales::en)), "Hello");
    setForceCurrentLocale("not a locale!");  // as every lookup: the error text, never a path
    EXPECT_EQ(pavane::localized(LocalizedStringKey{"greeting"}), "LOCALIZTION ERROR: not a locale!, key:greeting");
}

TEST_F(LocalizationTests, DatesFollowTheForcedLocale) {
    // Midday UTC is still the 17th in zones from twelve hours behind to just under twelve ahead,
    // which keeps the day steady if it is worked out in local time.
    const platform::Date date = platform::Date::fromTimeIntervalSince1970(1781697600);  // 17 June 2026, midday UTC
    setForceCurrentLocale("de");
    EXPECT_EQ(pavane::currentDateString(date), "17.06.2026");
    setForceCurrentLocale("en_US");
    EXPECT_EQ(pavane::currentDateString(date), "Jun 17, 2026");
    setForceCurrentLocale("../x");  // malformed: English, no crash
    EXPECT_EQ(pavane::currentDateString(date), pavane::currentDateString(date));
    EXPECT_NE(pavane::currentDateString(date).find("2026"), std::string::npos);
}

TEST_F(LocalizationTests, ImagesComeFromTheBundleFileElseItsAsset) {
    const char* svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4'/></svg>";
    platform::test::writeFile(resources + "/Dot.svg", svg);
    // The png has bytes but no picture, so the image for Broken must come from the svg of the same
    // name beside it.
    platform::test::writeFile(resources + "/Broken.png", "not an image");
    platform::test::writeFile(resources + "/Broken.svg", svg);
    EXPECT_FALSE(pavane::imageFromPackageResource("Dot", "svg").isNull());
    EXPECT_FALSE(pavane::imageFromPackageResource("Dot", "pdf").isNull()) << "no such file: the asset of that name";
    EXPECT_FALSE(pavane::imageFromPackageResource("Broken", "png").isNull()) << "unreadable: the asset";
    EXPECT_TRUE(pavane::imageFromPackageResource("Missing", "png").isNull());
    EXPECT_FALSE(pavane::imageNamed("Dot").isNull());
    EXPECT_TRUE(pavane::imageNamed("no-such-image-anywhere").isNull());
}

// forceLocale compares with the system locale, never with the forced one.
TEST_F(LocalizationTests, ForceLocaleSetsOnlyALocaleOtherThanTheSystems) {
    setForceCurrentLocale("de");
    const QString system = QLocale::system().name();
    // The third case picks a language the system does not use: uk, or ru where the system is
    // uk_UA. A malformed identifier counts as English, so it sets a locale unless the system's is
    // already QLocale's default for English.
    struct Case {
        std::optional<std::string> identifier;
        bool set;
        QString name;
    } cases[] = {
        {std::nullopt, false, {}},
        {system.toStdString(), false, {}},
        {system == "uk_UA" ? "ru" : "uk", true, system == "uk_UA" ? "ru_RU" : "uk_UA"},
        {"not a locale!", system != QLocale(QLocale::English).name(), QLocale(QLocale::English).name()},
    };
    for (const auto& c : cases) {
        QWidget widget;
        EXPECT_EQ(pavane::forceLocale(&widget, c.identifier), &widget);
        // Qt raises WA_SetLocale when a locale is set on the widget itself, so it tells an
        // explicit locale from an inherited one.
        EXPECT_EQ(widget.testAttribute(Qt::WA_SetLocale), c.set) << c.identifier.value_or("(none)");
        if (c.set) {
            EXPECT_EQ(widget.locale().name(), c.name);
        }
    }
}
