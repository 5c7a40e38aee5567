/*
 * Builds search conditions from date and name terms joined by "or", and tests files against them.
 * MetadataPredicate keeps the terms as given; CompiledPredicate turns the day counts into fixed
 * dates from a single `now` and folds the name texts once for many comparisons. Names and dates
 * are tested by separate calls, and the date test on plain stat data can answer that it needs a
 * full item, for which the second overload exists. A predicate without terms matches nothing.
 */
#include "platform/files/MetadataPredicate.h"

#include <unicode/normalizer2.h>
#include <unicode/ucasemap.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>

namespace platform {

namespace {

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

std::u16string NameMatcher::fold(std::string_view utf8) {
    // fromUTF8 reads bad bytes as U+FFFD rather than failing the whole name.
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Composes first, so that "e" followed by U+0301 equals the single character "é". If ICU
    // reports an error the text is folded as it stands.
    if (U_SUCCESS(status) && !nfc->isNormalized(s, status) && U_SUCCESS(status)) {
        icu::UnicodeString normalized = nfc->normalize(s, status);
        if (U_SUCCESS(status)) s = std::move(normalized);
    }
    s.foldCase(U_FOLD_CASE_DEFAULT);
    return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), size_t(s.length()));
}

NameMatcher::NameMatcher(std::string_view text) : folded_(fold(text)) {
    // Tested on the folded text, not the input: "ſ" (U+017F) folds to a plain "s" and can then be
    // found in ASCII names.
    ascii_ = std::all_of(folded_.begin(), folded_.end(), [](char16_t c) { return c < 0x80; });
    if (ascii_) {
        asciiFolded_.reserve(folded_.size());
        for (char16_t c : folded_) asciiFolded_.push_back(char(c));
    }
}

bool NameMatcher::matches(std::string_view name) const {
    if (folded_.empty()) return true;
    if (isAscii(name)) {
        // Folding ASCII is lower-casing it; a folded text with other characters cannot occur in it.
        if (!ascii_ || name.size() < asciiFolded_.size()) return false;
        // Only the name's side is lowered, as the text is already folded: "Port" is kept as "port"
        // and is found in "REPORT.pdf".
        auto it = std::search(name.begin(), name.end(), asciiFolded_.begin(), asciiFolded_.end(),
                              [](char a, char b) { return asciiLower(a) == b; });
        return it != name.end();
    }
    const std::u16string folded = fold(name);
    return folded.find(folded_) != std::u16string::npos;
}

MetadataPredicate MetadataPredicate::dateWithinDays(MetadataAttribute attribute, int64_t days) {
    MetadataPredicate p;
    // An attribute that is not a date gives a predicate without terms, which adds nothing when
    // joined with others.
    if (isDateAttribute(attribute)) p.dates_.push_back({attribute, days});
    return p;
}

MetadataPredicate MetadataPredicate::nameContains(std::string text) {
    MetadataPredicate p;
    p.names_.push_back({std::move(text)});
    return p;
}

MetadataPredicate MetadataPredicate::anyOf(const std::vector<MetadataPredicate>& terms) {
    MetadataPredicate p;
    for (const auto& t : terms) p = p || t;
    return p;
}

MetadataPredicate MetadataPredicate::operator||(const MetadataPredicate& other) const {
    MetadataPredicate p = *this;
    p.dates_.insert(p.dates_.end(), other.dates_.begin(), other.dates_.end());
    p.names_.insert(p.names_.end(), other.names_.begin(), other.names_.end());
    return p;
}

std::string MetadataPredicate::description() const {
    std::string out;
    auto add = [&](const std::string& term) {
        if (!out.empty()) out += " || ";
        out += "(" + term + ")";
    };
    for (const auto& d : dates_)
        add(std::string(metadataAttributeName(d.attribute)) + " >= $time.now(-" + std::to_string(d.days) + "d)");
    for (const auto& n : names_) add("kMDItemFSName = \"*" + n.text + "*\"c");
    return out;
}

CompiledPredicate::CompiledPredicate(const MetadataPredicate& predicate, Date now) {
    for (const auto& d : predicate.dateTerms()) {
        // Days are fixed spans of 86400 seconds, not calendar days: 7 days means `now` minus
        // 604800 seconds.
        dates_.push_back({d.attribute, now - double(d.days) * 86400.0});
        if (d.attribute == MetadataAttribute::downloadedDate) needsXattr_ = true;
    }
    for (const auto& n : predicate.nameTerms()) names_.emplace_back(n.text);
}

bool CompiledPredicate::matchesName(std::string_view fileName) const {
    for (const auto& m : names_)
        if (m.matches(fileName)) return true;
    return false;
}

// A term that stat data cannot settle does not end the loop, since a later one may still say yes.
// With a downloaded term and a modified term of 7 days, an mtime 2 days old gives yes, and one 30
// days old gives needItem.
CompiledPredicate::Answer CompiledPredicate::matchesDates(const MetadataItem::Stat& st, std::optional<Date> firstSeen) const {
    bool unknown = false;
    for (const auto& t : dates_) {
        std::optional<Date> d;
        switch (t.attribute) {
        case MetadataAttribute::contentModificationDate:
        case MetadataAttribute::fsContentChangeDate: d = st.mtime; break;
        case MetadataAttribute::attributeChangeDate: d = st.ctime; break;
        case MetadataAttribute::fsCreationDate:
        case MetadataAttribute::contentCreationDate: d = st.btime; break;
        // Must keep the same order of choice as the MetadataItem constructor, or the two overloads
        // would disagree about an item.
        case MetadataAttribute::dateAdded: d = firstSeen ? firstSeen : st.btime ? st.btime : std::optional<Date>(st.ctime); break;
        default: unknown = true; continue;
        }
        if (d && *d >= t.since) return Answer::yes;
    }
    return unknown ? Answer::needItem : Answer::no;
}

// Tests all terms again, not just the unsettled ones. A downloaded term may read extended
// attributes here if they were not loaded ahead, and a date the item lacks does not match.
bool CompiledPredicate::matchesDates(const MetadataItem& item) const {
    for (const auto& t : dates_) {
        const auto d = item.date(t.attribute);
        if (d && *d >= t.since) return true;
    }
    return false;
}

}  // namespace platform
