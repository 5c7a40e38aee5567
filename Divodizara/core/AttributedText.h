#pragma once

// Styling, concatenating and joining attributed text (platform::AttributedString), and operators
// that combine predicates (platform::Predicate) into compound predicates.
//
// Every operation leaves its operands unchanged and returns a new value. Ranges are UTF-16 units.
// The operators live in this namespace; outside it bring them in with
//     using divodizara::operator+;  using divodizara::operator|;  ...

#include "divodizara_export.h"
#include "platform/core/AttributedString.h"
#include "platform/core/Predicate.h"
#include "platform/core/RegularExpression.h"

#include <string_view>
#include <vector>

namespace divodizara {

// ---------------------------------------------------------------------------------------------
// Styling.

// A copy with the attributes added over the whole length; the text itself when it is empty.
DIVODIZARA_EXPORT platform::AttributedString applying(const platform::AttributedString& text,
                                                      const platform::TextAttributes& attributes);
// The bold system font over the whole text, at the size of the font at position 0 (the standard
// system font size when there is none there); the empty text unchanged.
DIVODIZARA_EXPORT platform::AttributedString bolded(const platform::AttributedString& text);
// A single underline (underline style 1) over the whole text.
DIVODIZARA_EXPORT platform::AttributedString underlined(const platform::AttributedString& text);
// A single strikethrough (strikethrough style 1) over the whole text.
DIVODIZARA_EXPORT platform::AttributedString struckthrough(const platform::AttributedString& text);
// The foreground colour over the whole text.
DIVODIZARA_EXPORT platform::AttributedString colored(const platform::AttributedString& text, const platform::TextColor& with);
// The attributes at position 0; none for the empty text.
DIVODIZARA_EXPORT platform::TextAttributes attributes(const platform::AttributedString& text);

// applying(attributes:toRangesMatching:options:): a copy with the attributes added over the range
// of every match of the pattern (compiled with the options, searched over the whole text in match
// order); the text unchanged when the pattern does not compile.
DIVODIZARA_EXPORT platform::AttributedString applyingToRangesMatching(const platform::AttributedString& text,
                                                                      const platform::TextAttributes& attributes,
                                                                      std::string_view pattern,
                                                                      platform::RegularExpression::Options options = 0);
// applying(attributes:toOccurrencesOf:): the same over every literal occurrence of the target.
// The target is escaped character by character, so nothing in it (".", "\Q", "\E", "$", brackets)
// is read as pattern syntax.
DIVODIZARA_EXPORT platform::AttributedString applyingToOccurrencesOf(const platform::AttributedString& text,
                                                                     const platform::TextAttributes& attributes,
                                                                     std::string_view target);

// ---------------------------------------------------------------------------------------------
// Concatenation: the left text followed by the right, each with its own attributes; a plain text
// operand has no attributes.

DIVODIZARA_EXPORT platform::AttributedString operator+(const platform::AttributedString& left,
                                                       const platform::AttributedString& right);
DIVODIZARA_EXPORT platform::AttributedString operator+(const platform::AttributedString& left, std::string_view right);
DIVODIZARA_EXPORT platform::AttributedString& operator+=(platform::AttributedString& left,
                                                         const platform::AttributedString& right);
DIVODIZARA_EXPORT platform::AttributedString& operator+=(platform::AttributedString& left, std::string_view right);

// The elements with the separator between each two; the empty text for an empty list.
DIVODIZARA_EXPORT platform::AttributedString joined(const std::vector<platform::AttributedString>& list,
                                                    const platform::AttributedString& separator);
DIVODIZARA_EXPORT platform::AttributedString joined(const std::vector<platform::AttributedString>& list,
                                                    std::string_view separator);

// ---------------------------------------------------------------------------------------------
// Predicates. Every result is a compound predicate. (NSPredicate's not/and/or members are not_,
// and_ and or_ here: the plain words are C++ keywords.)

// NOT p.
DIVODIZARA_EXPORT platform::CompoundPredicate not_(const platform::Predicate& p);
// AND of [p, other].
DIVODIZARA_EXPORT platform::CompoundPredicate and_(const platform::Predicate& p, const platform::Predicate& other);
// OR of [p, other].
DIVODIZARA_EXPORT platform::CompoundPredicate or_(const platform::Predicate& p, const platform::Predicate& other);

// !p is NOT p; p + q is p AND q; p | q is p OR q; p - q is p AND NOT q.
DIVODIZARA_EXPORT platform::CompoundPredicate operator!(const platform::Predicate& p);
DIVODIZARA_EXPORT platform::CompoundPredicate operator+(const platform::Predicate& left, const platform::Predicate& right);
DIVODIZARA_EXPORT platform::CompoundPredicate operator|(const platform::Predicate& left, const platform::Predicate& right);
DIVODIZARA_EXPORT platform::CompoundPredicate operator-(const platform::Predicate& left, const platform::Predicate& right);

}  // namespace divodizara
