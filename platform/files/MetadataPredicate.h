#pragma once

// The predicate of a metadata query: an OR of terms, built from values, never parsed from text.
//
//   auto p = MetadataPredicate::dateWithinDays(MetadataAttribute::fsContentChangeDate, 150)
//         || MetadataPredicate::dateWithinDays(MetadataAttribute::dateAdded, 150);
//   auto q = MetadataPredicate::nameContains("report");
//
// - dateWithinDays(a, n): the item's date attribute `a` is at or after now - n * 86400 s, where
//   "now" is Clock::current().now() when the query executes (also for its live updates). An item
//   without that date fails the term.
// - nameContains(text): the file name contains `text` as a literal substring, ignoring case. Both
//   sides are brought to Unicode NFC and then case-folded with ICU's full default folding, and
//   the folded name must contain the folded text. Nothing in `text` is a wildcard or an escape:
//   "*", "?", "\\", quotes match themselves. Full folding makes "ß" equal to "ss": "STRASSE"
//   finds "straße.txt" and "straße" finds "STRASSE.txt"; "K" (Kelvin sign) finds "k". Names that
//   are not valid UTF-8 are read with U+FFFD for the bad bytes. An empty text matches every name.

#include "platform_files_export.h"

#include "platform/files/MetadataItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A compiled case-insensitive literal substring test (see above).
class PLATFORM_FILES_EXPORT NameMatcher {
public:
    explicit NameMatcher(std::string_view text);
    bool matches(std::string_view fileName) const;
    const std::u16string& foldedText() const { return folded_; }

    // NFC, then full case folding; UTF-16.
    static std::u16string fold(std::string_view utf8);

private:
    std::u16string folded_;
    std::string asciiFolded_;  // the folded text when it is all ASCII
    bool ascii_ = false;
};

class PLATFORM_FILES_EXPORT MetadataPredicate {
public:
    struct DateTerm {
        MetadataAttribute attribute;
        int64_t days;
    };
    struct NameTerm {
        std::string text;
    };

    MetadataPredicate() = default;  // matches nothing

    static MetadataPredicate dateWithinDays(MetadataAttribute dateAttribute, int64_t days);
    static MetadataPredicate nameContains(std::string text);
    static MetadataPredicate anyOf(const std::vector<MetadataPredicate>& terms);
    MetadataPredicate operator||(const MetadataPredicate& other) const;

    const std::vector<DateTerm>& dateTerms() const { return dates_; }
    const std::vector<NameTerm>& nameTerms() const { return names_; }
    bool empty() const { return dates_.empty() && names_.empty(); }

    // For logs, in Spotlight's notation:
    // (kMDItemFSContentChangeDate >= $time.now(-150d)) || (kMDItemFSName = "*report*"c)
    std::string description() const;

private:
    std::vector<DateTerm> dates_;
    std::vector<NameTerm> names_;
};

// A predicate fixed to one "now", ready to test items on many threads.
class PLATFORM_FILES_EXPORT CompiledPredicate {
public:
    CompiledPredicate(const MetadataPredicate& predicate, Date now);

    bool hasDateTerms() const { return !dates_.empty(); }
    bool hasNameTerms() const { return !names_.empty(); }
    // Whether a date term needs the extended attributes (downloaded date) or the recently-used
    // index (last-used date).
    bool needsExtendedAttributes() const { return needsXattr_; }

    bool matchesName(std::string_view fileName) const;
    bool matchesDates(const MetadataItem& item) const;
    // The date terms on what statx told, before an item is made: needItem when a term needs the
    // item itself (last-used or downloaded date) and no other term matched.
    enum class Answer { no, yes, needItem };
    Answer matchesDates(const MetadataItem::Stat& stat, std::optional<Date> firstSeen) const;
    bool matches(const MetadataItem& item) const { return matchesName(item.fileName()) || matchesDates(item); }

private:
    struct Threshold {
        MetadataAttribute attribute;
        Date since;
    };
    std::vector<Threshold> dates_;
    std::vector<NameMatcher> names_;
    bool needsXattr_ = false;
};

}  // namespace platform
