#pragma once

// Internal pieces of the text engine shared by the string helpers' sources. Not exported: nothing
// outside the library includes this header.

#include "Divodizara/core/StringSearch.h"

#include <unicode/unistr.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace divodizara::detail {

bool isASCII(std::string_view text);

icu::UnicodeString toUnicode(std::string_view text);
std::string toUTF8(const icu::UnicodeString& text);

// Byte offsets of character (grapheme cluster) starts, then the size; {0} for the empty text.
std::vector<std::size_t> graphemeBoundaries(std::string_view text);
// Byte offsets of Unicode scalar starts, then the size.
std::vector<std::size_t> scalarBoundaries(std::string_view text);

// The characters of a text mapped to byte offsets, worked out once per call.
struct Characters {
    explicit Characters(std::string_view text) : text(text), boundaries(graphemeBoundaries(text)) {}

    std::ptrdiff_t count() const { return static_cast<std::ptrdiff_t>(boundaries.size()) - 1; }
    std::size_t offset(std::ptrdiff_t position) const { return boundaries[static_cast<std::size_t>(position)]; }
    // The characters lower ..< upper (0 <= lower <= upper <= count).
    std::string_view slice(std::ptrdiff_t lower, std::ptrdiff_t upper) const {
        return text.substr(offset(lower), offset(upper) - offset(lower));
    }
    // The character at k (0 <= k < count).
    std::string_view at(std::ptrdiff_t k) const { return slice(k, k + 1); }

    std::string_view text;
    std::vector<std::size_t> boundaries;
};

// The canonical decomposition (NFD) of the text.
std::string decomposed(std::string_view text);

// The form in which a piece of text is compared under the options: NFD unless literal, then width,
// diacritic and case folding as asked.
icu::UnicodeString comparisonKey(std::string_view piece, CompareOptions options);

// One search of a target in a text under compare options, with the text's units (characters, or
// scalars for literal and regular-expression searches) worked out once, so repeated searches over
// parts of the same text cost no further segmentation.
class TextSearch {
public:
    TextSearch(std::string_view text, std::string_view target, CompareOptions options);
    ~TextSearch();
    TextSearch(const TextSearch&) = delete;
    TextSearch& operator=(const TextSearch&) = delete;

    // The first match inside [from, to) (the last one with backwards); from and to must be unit
    // boundaries.
    std::optional<StringRange> find(std::size_t from, std::size_t to) const;
    // The unit boundary after `position`, or the text's size at the end.
    std::size_t nextBoundary(std::size_t position) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace divodizara::detail
