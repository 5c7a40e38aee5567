// The release model: picking a text for the language, section kinds, the JSON form and the list
// this build carries.

#include "app/onboarding/WhatsNewData.h"

#include "Pavane/foundation/Localization.h"
#include "platform/core/Bundle.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using lumbra::LocalizedString;
using lumbra::ReleaseItem;
using lumbra::ReleaseSection;
using lumbra::WhatsNewData;

// The order of fallbacks is the exact code, "ua" when "uk" was asked for, English, the first
// entry, and then an empty string. The translations are a std::map, so the first entry is the
// lowest code in sort order: of "ru" and "de" it is "de", however the list was written.
TEST(WhatsNewModel, ResolvedPicksTheLanguageThenUaForUkThenEnglishThenAnyThenNothing) {
    struct Case {
        std::map<std::string, std::string> translations;
        std::optional<std::string> code;
        std::string expected;
    };
    const Case cases[] = {
        {{{"en", "E"}, {"de", "D"}}, "de", "D"},
        {{{"ua", "U"}, {"en", "E"}}, "uk", "U"},       // the older code for Ukrainian
        {{{"ua", "U"}, {"en", "E"}}, "de", "E"},       // no German: English
        {{{"en", "E"}, {"de", "D"}}, "en-GB", "E"},    // codes compare whole
        {{{"en", "E"}, {"de", "D"}}, std::nullopt, "E"},  // no preferred language at all
        {{{"ru", "R"}, {"de", "D"}}, "es", "D"},       // neither: the first entry
        {{}, "en", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalizedString{c.translations}.resolved(c.code), c.expected) << c.code.value_or("none");
}

// Without an argument resolved() takes the language from the locale in force. Russian is present
// and is used; German is not, so the text falls back to English.
TEST(WhatsNewModel, ResolvedFollowsTheForcedLocale) {
    LocalizedString text{{{"en", "E"}, {"ru", "R"}}};
    pavane::setForceCurrentLocale(std::string("ru"));
    EXPECT_EQ(text.resolved(), "R");
    pavane::setForceCurrentLocale(std::string("de"));
    EXPECT_EQ(text.resolved(), "E");
    // The forced locale is shared by the whole process, so leaving it set would change the
    // language of later tests.
    pavane::setForceCurrentLocale(std::nullopt);
}

// The symbol follows from the title alone; the item list is empty here. Letter case is ignored but
// blanks are not trimmed, so "new " with its trailing blank gets the symbol of an unknown title.
TEST(WhatsNewModel, SectionKindsIgnoreCaseAndUnknownTitlesAreOther) {
    const std::pair<std::string, std::string> cases[] = {
        {"New", "sparkles"},          {"NEW FEATURES", "sparkles"},
        {"Improvements", "leaf.fill"}, {"enhancements", "leaf.fill"},
        {"Bug Fixes", "ant"},         {"bUG fIXES", "ant"},
        {"fixes", "ant"},             {"Changes", "arrow.triangle.2.circlepath"},
        {"Deprecated", "minus.circle"}, {"Security", "lock.shield"},
        {"Performance", "gauge.with.dots.needle.bottom.50percent"},
        {"Misc", "circle.fill"},      {"new ", "circle.fill"},  // compared whole
    };
    for (const auto& [title, symbol] : cases) EXPECT_EQ((ReleaseSection{title, {}}.symbolName()), symbol) << title;
}

// Checks both directions against the same text. The short form is used just when English is the
// one entry; a single German text still needs the object, or its language would be lost. Keys come
// out sorted because the translations are a map, which keeps the expected text stable.
TEST(WhatsNewModel, LocalizedStringIsAPlainStringOnlyForEnglishAlone) {
    const std::pair<LocalizedString, std::string> cases[] = {
        {{{{"en", "Hi"}}}, R"("Hi")"},
        {{{{"de", "Hallo"}}}, R"({"de":"Hallo"})"},
        {{{{"de", "Hallo"}, {"en", "Hi"}}}, R"({"de":"Hallo","en":"Hi"})"},
    };
    for (const auto& [value, json] : cases) {
        auto encoded = platform::encodeJSON(value);
        ASSERT_TRUE(encoded.isSuccess());
        EXPECT_EQ(encoded.value(), json);
        // Decodes the expected text and not the encoder's output, so the two directions are
        // checked independently of each other.
        auto back = platform::decodeJSON<LocalizedString>(json);
        ASSERT_TRUE(back.isSuccess()) << json;
        EXPECT_EQ(back.value(), value);
    }
}

// The same text is decoded twice because the id is not part of the JSON: each decoding makes its
// own, so two items with equal content can still be told apart. Such an id must not be stored or
// compared across loads.
TEST(WhatsNewModel, ABareStringIsAnItemWithAnEnglishTitleAndAFreshId) {
    auto a = platform::decodeJSON<ReleaseItem>(R"("Just a title")");
    auto b = platform::decodeJSON<ReleaseItem>(R"("Just a title")");
    ASSERT_TRUE(a.isSuccess());
    ASSERT_TRUE(b.isSuccess());
    EXPECT_EQ(a.value().titleValue.translations, (std::map<std::string, std::string>{{"en", "Just a title"}}));
    EXPECT_FALSE(a.value().descriptionValue);
    EXPECT_FALSE(a.value().media);
    EXPECT_FALSE(a.value().onlyForLanguages);
    EXPECT_NE(a.value().id, b.value().id);
}

TEST(WhatsNewModel, EncodingLeavesOutAbsentMembersAndNeverTheId) {
    // The nullopt is the subtitle, and the default item has no description, media or language
    // list, so each optional member is absent at least once.
    lumbra::Release release{"1.0", "1", "2026-01-01", "About", std::nullopt, {{"New", {ReleaseItem{}}}}};
    release.sections[0].items[0].titleValue = {{{"en", "T"}}};
    auto json = platform::encodeJSON(release);
    ASSERT_TRUE(json.isSuccess());
    // An exact comparison, so it fixes the order of the members as well as their absence. Adding a
    // member to the model, or reordering the encoder, shows up here.
    EXPECT_EQ(json.value(), R"({"version":"1.0","build":"1","date":"2026-01-01","title":"About","sections":[{"title":"New","items":[{"title":"T"}]}]})");
}

// Each text breaks one thing: a missing list, a number for a version, a number for a title, an
// unknown media kind, an array for a translation, a number for an item. The error has to travel up
// from whatever depth it occurs at and fail the whole document, not drop the bad entry.
TEST(WhatsNewModel, WrongShapesFailWithTheDecodersError) {
    const char* cases[] = {
        R"({"appName":"L"})",                                              // releases missing
        R"({"appName":"L","releases":[{"version":1,"build":"1","date":"d","title":"t","sections":[]}]})",
        R"({"appName":"L","releases":[{"version":"1","build":"1","date":"d","title":"t","sections":[{"title":"New","items":[{"title":5}]}]}]})",
        R"({"appName":"L","releases":[{"version":"1","build":"1","date":"d","title":"t","sections":[{"title":"New","items":[{"title":"x","media":{"assetName":"a","kind":"gif"}}]}]}]})",
        R"({"appName":"L","releases":[{"version":"1","build":"1","date":"d","title":"t","sections":[{"title":"New","items":[{"title":{"en":["x"]}}]}]}]})",
        R"({"appName":"L","releases":[{"version":"1","build":"1","date":"d","title":"t","sections":[{"title":"New","items":[7]}]}]})",
    };
    for (const char* json : cases) EXPECT_TRUE(platform::decodeJSON<WhatsNewData>(json).isFailure()) << json;

    // 100,000 open brackets with no end: the decoder has to answer with a failure. One that went a
    // call deeper for every bracket without a limit would exhaust the stack instead.
    std::string deep = R"({"appName":"L","releases":)";
    for (int i = 0; i < 100000; ++i) deep += '[';
    EXPECT_TRUE(platform::decodeJSON<WhatsNewData>(deep).isFailure());
}

// Extra members are skipped both at the top and inside a release, so a list with newer fields
// still loads. The subtitle is the optional one here; the test above shows that a missing release
// list is an error.
TEST(WhatsNewModel, UnknownMembersAreIgnoredAndAMissingSubtitleIsFine) {
    auto data = platform::decodeJSON<WhatsNewData>(
        R"({"appName":"L","extra":1,"releases":[{"version":"1","build":"1","date":"d","title":"t","sections":[],"x":{}}]})");
    ASSERT_TRUE(data.isSuccess());
    EXPECT_FALSE(data.value().releases.at(0).subtitle);
}

// Checks the list that ships in the build, so editing the notes means editing this test: the
// versions newest first, the number of items and the places of the media are all written out here.
TEST(WhatsNewModel, TheEmbeddedListHasThreeReleasesInFiveLanguages) {
    const WhatsNewData& data = lumbra::embeddedWhatsNewData();
    EXPECT_EQ(data.appName, "Lumbra");
    ASSERT_EQ(data.releases.size(), 3u);
    const std::pair<std::string, std::string> versions[] = {{"1.1.2", "53"}, {"1.1.1", "52"}, {"1.1.0", "50"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(data.releases[i].version, versions[i].first);
        EXPECT_EQ(data.releases[i].build, versions[i].second);
        EXPECT_FALSE(data.releases[i].subtitle);
    }
    // Compared as whole sets, so a missing language fails and so does an additional one. Titles
    // and descriptions are collected apart, as one could be translated without the other.
    const std::set<std::string> languages = {"de", "en", "es", "ru", "uk"};
    int items = 0;
    for (const auto& release : data.releases)
        for (const auto& section : release.sections) {
            // A title of an unknown kind would get the fallback symbol and would be shown as
            // written, untranslated.
            EXPECT_NE(section.kind(), lumbra::ReleaseSectionKind::other) << section.title;
            for (const auto& item : section.items) {
                ++items;
                std::set<std::string> titled, described;
                for (const auto& [code, text] : item.titleValue.translations) {
                    titled.insert(code);
                    EXPECT_FALSE(text.empty());
                }
                // Stops the test here if there is no description, since the next line dereferences
                // it.
                ASSERT_TRUE(item.descriptionValue);
                for (const auto& [code, text] : item.descriptionValue->translations) described.insert(code);
                EXPECT_EQ(titled, languages) << item.titleValue.resolved("en");
                EXPECT_EQ(described, languages) << item.titleValue.resolved("en");
                EXPECT_FALSE(item.onlyForLanguages);
            }
        }
    EXPECT_EQ(items, 13);
    const auto& rename = data.releases[0].sections[0].items[0];
    ASSERT_TRUE(rename.media);
    EXPECT_EQ(rename.media->assetName, "WhatsNew112Rename");
    EXPECT_EQ(rename.media->kind, lumbra::ReleaseMedia::Kind::video);
    ASSERT_TRUE(data.releases[1].sections[0].items[0].media);
    EXPECT_EQ(data.releases[1].sections[0].items[0].media->kind, lumbra::ReleaseMedia::Kind::image);
}

// The note telling where to reopen the release notes names the menus that carry the item, in the
// words those menus use: the tray menu and the settings window's Help menu (there is no What's New
// in the gear menu).
TEST(WhatsNewModel, TheReleaseNotesNoteNamesMenusThatCarryTheItem) {
    // Points into the embedded list and is used after the loops, so that list has to live on
    // between calls. The item is found by its exact English title; rewording the title leaves this
    // null, and the assertion below reports it.
    const ReleaseItem* note = nullptr;
    for (const auto& release : lumbra::embeddedWhatsNewData().releases)
        for (const auto& section : release.sections)
            for (const auto& item : section.items)
                if (item.titleValue.resolved("en") == "Release notes, right in the app") note = &item;
    ASSERT_TRUE(note && note->descriptionValue);
    for (const std::string code : {"en", "de", "es", "ru", "uk"}) {
        SCOPED_TRACE(code);
        const std::string text = note->descriptionValue->resolved(code);
        // The menu words come from the localization table and the asterisks from the note's
        // markdown, so the note must name the item in bold and in exactly the menu's words.
        // Renaming a menu item in one language without touching the note fails for that language.
        EXPECT_NE(text.find("**" + pavane::localized("menu_whats_new", code, {}) + "**"), std::string::npos) << text;
        EXPECT_NE(text.find("**" + pavane::localized("menu_help", code, {}) + "**"), std::string::npos) << text;
    }
    EXPECT_EQ(note->descriptionValue->resolved("en").find("gear"), std::string::npos);
}

// The notes' newest release and the program's own version must agree, or the launch decision and
// the window's header would speak of different releases.
TEST(WhatsNewModel, TheProjectVersionIsTheNewestRelease) {
    // Taking front() as the newest relies on the list running from newest to oldest.
    const auto& newest = lumbra::embeddedWhatsNewData().releases.front();
    // The numbers are checked as literals and then against the list. A new release therefore
    // changes three places together: the program's version, the first entry of the notes and these
    // expectations.
    EXPECT_EQ(platform::Bundle::main().shortVersion(), std::optional<std::string>("1.1.2"));
    EXPECT_EQ(platform::Bundle::main().buildVersion(), std::optional<std::string>("53"));
    EXPECT_EQ(platform::Bundle::main().shortVersion(), newest.version);
    EXPECT_EQ(platform::Bundle::main().buildVersion(), newest.build);
}

}  // namespace
