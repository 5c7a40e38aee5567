/*
 * Chooses which language a release note is read in, sorts section titles into kinds with a symbol
 * each, and converts notes to and from JSON. The system's languages are filtered to those the
 * bundle has tables for, the first of them (or a forced locale) becomes the language code, and
 * that code selects a text from each LocalizedString. The embedded notes are decoded once, on
 * first use, and that decoding runs through the codings at the end.
 */
#include "app/onboarding/WhatsNewData.h"

#include "Pavane/foundation/Localization.h"

#include "platform/core/Bundle.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cctype>

namespace lumbra {

// Looks the language up again at each call and caches nothing, so a text asked for after a locale
// change comes back in the new language.
std::string LocalizedString::resolved() const { return resolved(whatsNewLanguageCode()); }

// With texts for "en" and "ua", the code "uk" gives the "ua" text and "fr" gives the English one;
// with only "de" and "fr", the code "es" gives the German one. A key that is present counts as
// found even when its text is empty.
std::string LocalizedString::resolved(const std::optional<std::string>& code) const {
    if (code) {
        if (auto it = translations.find(*code); it != translations.end()) return it->second;
        if (*code == "uk")
            if (auto it = translations.find("ua"); it != translations.end()) return it->second;
    }
    if (auto it = translations.find("en"); it != translations.end()) return it->second;
    if (!translations.empty()) return translations.begin()->second;
    return {};
}

// Must stay the inverse of releaseMediaKind(). Whatever isn't video is written as "image", so a
// new kind needs a branch of its own here.
std::string rawValue(ReleaseMedia::Kind kind) { return kind == ReleaseMedia::Kind::video ? "video" : "image"; }

// Compares the whole text and its case: "Image" gives nothing.
std::optional<ReleaseMedia::Kind> releaseMediaKind(const std::string& raw) {
    if (raw == "image") return ReleaseMedia::Kind::image;
    if (raw == "video") return ReleaseMedia::Kind::video;
    return std::nullopt;
}

// "Bug Fixes" is lowered to "bug fixes" and gives fixes, while "New stuff" matches no row and
// gives other. The table is in English, so a title in another language normally ends as other too.
ReleaseSectionKind ReleaseSection::kindOfTitle(const std::string& title) {
    std::string lower = title;
    // Taking the byte as unsigned char matters: std::tolower is undefined for negative values,
    // which the bytes of non-ASCII text can be where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    struct Row {
        ReleaseSectionKind kind;
        std::vector<std::string> titles;
    };
    // Each title stands in one row only, so the order of the rows has no effect; keep new titles
    // in lower case or they can't match.
    static const std::vector<Row> table = {
        {ReleaseSectionKind::newFeatures, {"new", "new features"}},
        {ReleaseSectionKind::improvements, {"improvements", "enhancements"}},
        {ReleaseSectionKind::fixes, {"fixes", "bug fixes"}},
        {ReleaseSectionKind::changes, {"changes"}},
        {ReleaseSectionKind::removed, {"removed", "deprecated"}},
        {ReleaseSectionKind::security, {"security"}},
        {ReleaseSectionKind::performance, {"performance"}},
    };
    for (const auto& row : table)
        if (std::find(row.titles.begin(), row.titles.end(), lower) != row.titles.end()) return row.kind;
    return ReleaseSectionKind::other;
}

ReleaseSectionKind ReleaseSection::kind() const { return kindOfTitle(title); }

// Works the kind out from the title at each call. The switch has no default, which lets a compiler
// warn when a new kind is left without a symbol.
std::string ReleaseSection::symbolName() const {
    switch (kind()) {
        case ReleaseSectionKind::newFeatures: return "sparkles";
        case ReleaseSectionKind::improvements: return "leaf.fill";
        case ReleaseSectionKind::fixes: return "ant";
        case ReleaseSectionKind::changes: return "arrow.triangle.2.circlepath";
        case ReleaseSectionKind::removed: return "minus.circle";
        case ReleaseSectionKind::security: return "lock.shield";
        case ReleaseSectionKind::performance: return "gauge.with.dots.needle.bottom.50percent";
        case ReleaseSectionKind::other: break;
    }
    return "circle.fill";
}

// If the system lists "de-AT", "de-DE" and "en-US" and the bundle has tables for both languages,
// the result is "de", "en": a repeated code keeps its first, most preferred place.
std::vector<std::string> preferredLocalizations() {
    std::vector<std::string> codes;
    for (const QString& language : QLocale::system().uiLanguages()) {
        auto code = pavane::languageCode(language.toStdString());
        if (!code || std::find(codes.begin(), codes.end(), *code) != codes.end()) continue;
        if (platform::Bundle::main().path(*code, "lproj")) codes.push_back(*code);
    }
    return codes;
}

// A forced locale is returned without checking for a strings table; a code the notes have no text
// for is caught by the fallbacks in LocalizedString::resolved().
std::optional<std::string> whatsNewLanguageCode() {
    if (auto forced = pavane::forceCurrentLocale()) return forced;
    auto preferred = preferredLocalizations();
    if (preferred.empty()) return std::nullopt;
    return preferred.front();
}

// The list is built on the first call and never freed, so the reference stays valid until the
// process ends. Initialising a local static is thread-safe, so simultaneous first calls still
// decode once.
const WhatsNewData& embeddedWhatsNewData() {
    static const WhatsNewData* data = [] {
        auto decoded = platform::decodeJSON<WhatsNewData>(embeddedWhatsNewJSON());
        // The text is part of this build and a test decodes it; an empty list is the safe answer
        // should it ever be broken.
        return new WhatsNewData(decoded.isSuccess() ? decoded.value() : WhatsNewData{"Lumbra", {}});
    }();
    return *data;
}

}  // namespace lumbra

namespace platform {

// English alone is shortened to a plain string. A single "de" text must stay an object, since a
// plain string would be read back as English.
JSON JSONCoding<lumbra::LocalizedString>::encode(JSONEncoder& encoder, const lumbra::LocalizedString& value) {
    const auto& t = value.translations;
    if (t.size() == 1 && t.begin()->first == "en") return encoder.encodeValue(t.begin()->second);
    return encoder.encodeValue(t);
}

// Both forms are decoded into a local first, so a failure leaves the caller's value as it was.
// Anything but a string goes to the map decoder, which has to reject wrong types.
void JSONCoding<lumbra::LocalizedString>::decode(JSONDecoder& decoder, const JSON& node, lumbra::LocalizedString& out) {
    if (node.is_string()) {
        std::string text;
        decoder.decodeValue(node, text);
        if (!decoder.failed()) out.translations = {{"en", std::move(text)}};
        return;
    }
    std::map<std::string, std::string> translations;
    decoder.decodeValue(node, translations);
    if (!decoder.failed()) out.translations = std::move(translations);
}

// The keys are spelled out both here and in decode(); change them together or written items can't
// be read back.
JSON JSONCoding<lumbra::ReleaseItem>::encode(JSONEncoder& encoder, const lumbra::ReleaseItem& item) {
    JSON object = JSON::object();
    encoder.encodeField(object, "title", item.titleValue);
    encoder.encodeField(object, "description", item.descriptionValue);
    encoder.encodeField(object, "onlyForLanguages", item.onlyForLanguages);
    encoder.encodeField(object, "media", item.media);
    return object;
}

// Fills a local item and moves it out only if the decoder reports no failure, so the caller never
// sees a half-read item. The fields are read in a row, with one check at the end.
void JSONCoding<lumbra::ReleaseItem>::decode(JSONDecoder& decoder, const JSON& node, lumbra::ReleaseItem& out) {
    lumbra::ReleaseItem item;  // a fresh id
    if (node.is_string()) {
        std::string title;
        decoder.decodeValue(node, title);
        if (decoder.failed()) return;
        item.titleValue.translations = {{"en", std::move(title)}};
        out = std::move(item);
        return;
    }
    if (!decoder.expectObject(node)) return;
    decoder.decodeField(node, "title", item.titleValue);
    decoder.decodeField(node, "description", item.descriptionValue);
    decoder.decodeField(node, "onlyForLanguages", item.onlyForLanguages);
    decoder.decodeField(node, "media", item.media);
    if (!decoder.failed()) out = std::move(item);
}

}  // namespace platform
