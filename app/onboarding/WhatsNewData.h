#pragma once

// The release notes as plain values: WhatsNewData holds the application's name and its releases
// (newest first); a Release holds sections, a section holds items, and every text a user reads is
// a LocalizedString with one text per language. The embedded list (embeddedWhatsNewData()) is
// what the release-notes window shows; nothing here is stored on disk.
//
// JSON form (encodeJSON/decodeJSON of platform/core/JSONCoding.h):
//   WhatsNewData  {"appName", "releases"}                         both required
//   Release       {"version", "build", "date", "title", "subtitle"?, "sections"}
//   ReleaseSection{"title", "items"}                              both required
//   ReleaseItem   {"title", "description"?, "onlyForLanguages"?, "media"?}; a bare string is read
//                 as an item with that English title. The item's id is never written.
//   ReleaseMedia  {"assetName", "kind": "image" | "video"}        any other kind fails
//   LocalizedString: an object from language code to text, or a plain string (its English text);
//                 written as a plain string only when it holds "en" alone.
// Members a type does not know are ignored; a missing member or a wrong type fails the decoding
// with the decoder's error (deeply nested input fails at parsing).
//
// Values only, usable from any thread; resolving reads the forced locale (main thread).

#include "platform/core/JSONCoding.h"
#include "platform/core/UUID.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumbra {

struct LocalizedString {
    // Ordered by code, so "the first entry" of step 5 below is always the same one.
    std::map<std::string, std::string> translations;

    // The text for the interface language (whatsNewLanguageCode()).
    std::string resolved() const;
    // The text for a language code: the code exactly; for "uk" also "ua"; else "en"; else the
    // first entry; else "". No code (no preferred language at all) goes straight to "en".
    // Codes compare whole: "en-GB" does not match "en" in the first step.
    std::string resolved(const std::optional<std::string>& code) const;

    bool operator==(const LocalizedString&) const = default;
};

struct ReleaseMedia {
    enum class Kind { image, video };
    std::string assetName;
    Kind kind = Kind::image;

    bool operator==(const ReleaseMedia&) const = default;
    static auto jsonFields();
};

struct ReleaseItem {
    // Fresh for every item built or decoded; never encoded.
    platform::UUID id;
    LocalizedString titleValue;
    std::optional<LocalizedString> descriptionValue;
    std::optional<ReleaseMedia> media;
    std::optional<std::vector<std::string>> onlyForLanguages;
};

// The kind of a section, from its title (lower-cased, compared whole).
enum class ReleaseSectionKind { newFeatures, improvements, fixes, changes, removed, security, performance, other };

struct ReleaseSection {
    std::string title;
    std::vector<ReleaseItem> items;

    ReleaseSectionKind kind() const;
    // The symbol of the section's kind ("sparkles" for "New", "circle.fill" for anything unknown).
    std::string symbolName() const;

    static ReleaseSectionKind kindOfTitle(const std::string& title);
    static auto jsonFields();
};

struct Release {
    std::string version;
    std::string build;
    std::string date;  // "2026-08-19", never parsed
    std::string title;
    std::optional<std::string> subtitle;
    std::vector<ReleaseSection> sections;

    static auto jsonFields();
};

struct WhatsNewData {
    std::string appName;
    std::vector<Release> releases;

    static auto jsonFields();
};

// "image" / "video", and back (nothing for any other text).
std::string rawValue(ReleaseMedia::Kind kind);
std::optional<ReleaseMedia::Kind> releaseMediaKind(const std::string& raw);

// The interface language the release notes follow: the forced locale when one is set, else the
// first of the desktop's interface languages that has a strings table, else none.
std::optional<std::string> whatsNewLanguageCode();
// The desktop's interface languages as bare codes that have a strings table, in the desktop's order.
std::vector<std::string> preferredLocalizations();

// The releases this build carries: 1.1.2 (53), 1.1.1 (52), 1.1.0 (50), in five languages.
const WhatsNewData& embeddedWhatsNewData();
// The same list as JSON text (what embeddedWhatsNewData() decodes).
const char* embeddedWhatsNewJSON();

inline auto ReleaseMedia::jsonFields() {
    return platform::jsonFields(platform::jsonField("assetName", &ReleaseMedia::assetName),
                                platform::jsonField("kind", &ReleaseMedia::kind));
}
inline auto ReleaseSection::jsonFields() {
    return platform::jsonFields(platform::jsonField("title", &ReleaseSection::title),
                                platform::jsonField("items", &ReleaseSection::items));
}
inline auto Release::jsonFields() {
    return platform::jsonFields(platform::jsonField("version", &Release::version),
                                platform::jsonField("build", &Release::build),
                                platform::jsonField("date", &Release::date),
                                platform::jsonField("title", &Release::title),
                                platform::jsonField("subtitle", &Release::subtitle),
                                platform::jsonField("sections", &Release::sections));
}
inline auto WhatsNewData::jsonFields() {
    return platform::jsonFields(platform::jsonField("appName", &WhatsNewData::appName),
                                platform::jsonField("releases", &WhatsNewData::releases));
}

}  // namespace lumbra

namespace platform {

template <>
struct JSONCoding<lumbra::ReleaseMedia::Kind>
    : JSONRawValueCoding<lumbra::ReleaseMedia::Kind, static_cast<std::string (*)(lumbra::ReleaseMedia::Kind)>(&lumbra::rawValue),
                         &lumbra::releaseMediaKind> {};

template <>
struct JSONCoding<lumbra::LocalizedString> {
    static JSON encode(JSONEncoder& encoder, const lumbra::LocalizedString& value);
    static void decode(JSONDecoder& decoder, const JSON& node, lumbra::LocalizedString& out);
};

template <>
struct JSONCoding<lumbra::ReleaseItem> {
    static JSON encode(JSONEncoder& encoder, const lumbra::ReleaseItem& item);
    static void decode(JSONDecoder& decoder, const JSON& node, lumbra::ReleaseItem& out);
};

}  // namespace platform
