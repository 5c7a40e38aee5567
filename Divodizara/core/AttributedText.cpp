/*
 * Restyles, joins and searches attributed text, and builds compound predicates from simpler ones.
 * The styling functions pass through applying, which takes a copy and adds attributes over its
 * whole length; the two search functions add them over match ranges instead. The plain-text
 * overloads wrap their text as an attributed string and hand it to the attributed overload. The
 * predicate operators are short forms of not_, and_ and or_.
 */
#include "Divodizara/core/AttributedText.h"

#include <string>
#include <variant>

namespace divodizara {

using platform::AttributedString;
using platform::TextAttributes;

namespace {
platform::NSRange whole(const AttributedString& text) { return {0, text.length()}; }
}  // namespace

AttributedString applying(const AttributedString& text, const TextAttributes& attributes) {
    // Returning early keeps an empty range from being handed to addAttributes.
    if (text.length() == 0) return text;
    AttributedString copy = text;
    copy.addAttributes(attributes, whole(copy));
    return copy;
}

AttributedString bolded(const AttributedString& text) {
    // Position 0 does not exist in an empty text, so the font lookup below must not be reached
    // with one.
    if (text.length() == 0) return text;
    double size = platform::TextFont::systemFontSize;
    if (auto value = text.attribute(platform::AttributeName::font, 0)) {
        // The attribute is a variant, so a value that is not a TextFont leaves the system size in
        // place. One size is used for the whole text: 12 points at position 0 and 20 later gives
        // 12 throughout.
        if (const auto* font = std::get_if<platform::TextFont>(&*value)) size = font->pointSize;
    }
    return applying(text, {{std::string(platform::AttributeName::font), platform::TextFont::boldSystemFont(size)}});
}

AttributedString underlined(const AttributedString& text) {
    return applying(text, {{std::string(platform::AttributeName::underlineStyle), std::int64_t{1}}});
}

AttributedString struckthrough(const AttributedString& text) {
    return applying(text, {{std::string(platform::AttributeName::strikethroughStyle), std::int64_t{1}}});
}

AttributedString colored(const AttributedString& text, const platform::TextColor& with) {
    return applying(text, {{std::string(platform::AttributeName::foregroundColor), with}});
}

TextAttributes attributes(const AttributedString& text) {
    if (text.length() == 0) return {};
    return text.attributes(0);
}

AttributedString applyingToRangesMatching(const AttributedString& text, const TextAttributes& attributes,
                                          std::string_view pattern, platform::RegularExpression::Options options) {
    auto expression = platform::RegularExpression::make(pattern, options);
    // A pattern that does not compile is not reported: the caller gets the text back without the
    // attributes, the same as when nothing matches.
    if (expression.isFailure()) return text;
    AttributedString copy = text;
    // Matches are searched in the original while the copy is changed. Adding attributes does not
    // alter the characters, so each match range fits the copy too.
    for (const auto& match : expression.value().matches(text.utf16(), whole(text))) copy.addAttributes(attributes, match.range);
    return copy;
}

AttributedString applyingToOccurrencesOf(const AttributedString& text, const TextAttributes& attributes,
                                         std::string_view target) {
    // Quoting the target between \Q and \E would end the quote early at a "\E" inside it and read
    // the rest as pattern syntax (or fail to compile); escaping each character cannot be undone by
    // anything in the target.
    return applyingToRangesMatching(text, attributes, platform::RegularExpression::escapedPattern(target));
}

AttributedString operator+(const AttributedString& left, const AttributedString& right) {
    // Appending to a copy leaves the left operand as it was; the += operators append to the left
    // operand itself.
    AttributedString out = left;
    out.append(right);
    return out;
}

AttributedString operator+(const AttributedString& left, std::string_view right) { return left + AttributedString(right); }

AttributedString& operator+=(AttributedString& left, const AttributedString& right) {
    left.append(right);
    return left;
}

AttributedString& operator+=(AttributedString& left, std::string_view right) { return left += AttributedString(right); }

AttributedString joined(const std::vector<AttributedString>& list, const AttributedString& separator) {
    if (list.empty()) return AttributedString();
    AttributedString out = list.front();
    // Starting from the second element puts a separator before each further one, so three elements
    // get two separators and a single element gets none.
    for (std::size_t i = 1; i < list.size(); ++i) {
        out.append(separator);
        out.append(list[i]);
    }
    return out;
}

AttributedString joined(const std::vector<AttributedString>& list, std::string_view separator) {
    return joined(list, AttributedString(separator));
}

platform::CompoundPredicate not_(const platform::Predicate& p) { return platform::CompoundPredicate::notPredicate(p); }
platform::CompoundPredicate and_(const platform::Predicate& p, const platform::Predicate& other) {
    return platform::CompoundPredicate::andPredicate({p, other});
}
platform::CompoundPredicate or_(const platform::Predicate& p, const platform::Predicate& other) {
    return platform::CompoundPredicate::orPredicate({p, other});
}

platform::CompoundPredicate operator!(const platform::Predicate& p) { return not_(p); }
platform::CompoundPredicate operator+(const platform::Predicate& left, const platform::Predicate& right) {
    return and_(left, right);
}
platform::CompoundPredicate operator|(const platform::Predicate& left, const platform::Predicate& right) {
    return or_(left, right);
}
platform::CompoundPredicate operator-(const platform::Predicate& left, const platform::Predicate& right) {
    // The right side is negated first and then combined, so p - q holds where p holds and q does
    // not.
    return and_(left, not_(right));
}

}  // namespace divodizara
