#pragma once

// Regular-expression helpers on texts, an e-mail address test and the SHA-512 digest of a text.
//
// Patterns are ICU regular expressions (the syntax of platform::RegularExpression), compiled with
// no options for every call; searches cover the whole text with no matching options. A match is
// always the whole match; capture groups are never extracted. The engine counts UTF-16 units; each
// match's UTF-16 range is turned back into a piece of the UTF-8 text, and a match whose range splits
// a surrogate pair does not convert.
//
// The helpers differ in what they report for an invalid pattern and for no match:
//
//   operation           invalid pattern          no match
//   regex               empty list               empty list
//   arrayOfMatchesFor   empty list               empty list
//   isMatchToRegex      false                    false
//   extractRegExp       nothing                  nothing
//   extract             failure: compile error   failure: WTF("can't find first match for RegExt: " + pattern)
//   extractAll          failure: compile error   success with the empty list
//
// All are pure and may run on any thread.

#include "divodizara_export.h"
#include "platform/core/Data.h"
#include "platform/core/RegularExpression.h"
#include "platform/core/Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace divodizara {

// The matched pieces, in order; a match whose range does not convert is skipped.
DIVODIZARA_EXPORT std::vector<std::string> regex(std::string_view text, std::string_view pattern);
// The text of every match, in order; a match whose range does not convert is skipped.
DIVODIZARA_EXPORT std::vector<std::string> arrayOfMatchesFor(std::string_view text, std::string_view regex);
// True when the first match is the whole text.
DIVODIZARA_EXPORT bool isMatchToRegex(std::string_view text, std::string_view regex);
// The first match; "" when its range does not convert.
DIVODIZARA_EXPORT std::optional<std::string> extractRegExp(std::string_view text, std::string_view pattern);
// The first match; "" when its range does not convert.
DIVODIZARA_EXPORT platform::Result<std::string> extract(std::string_view text, std::string_view regExp);
// The text of every match ("" for a match whose range does not convert).
DIVODIZARA_EXPORT platform::Result<std::vector<std::string>> extractAll(std::string_view text, std::string_view regExp);

// The engine's match results over the whole UTF-8 text (ranges in UTF-16 units).
DIVODIZARA_EXPORT std::vector<platform::TextCheckingResult> matches(const platform::RegularExpression& expression,
                                                                     std::string_view text);

// Every match of the pattern replaced by the template, in which $1 stands for the first capture
// group and \$ for a dollar sign; an invalid pattern leaves the text unchanged.
DIVODIZARA_EXPORT std::string replace(std::string_view text, std::string_view of, std::string_view to);

// Whether the whole text is an e-mail address of the accepted form: a local part of 1 to 32
// letters, digits and inner . _ % + -, beginning and ending with a letter or digit; "@"; one to
// five domain labels of 1 to 32 letters, digits and inner hyphens, each followed by "."; and a
// final label of 2 to 8 letters.
DIVODIZARA_EXPORT bool isEmail(std::string_view text);
// The pattern isEmail() tests with.
inline constexpr std::string_view emailPattern =
    "[A-Z0-9a-z]([A-Z0-9a-z._%+-]{0,30}[A-Z0-9a-z])?@([A-Z0-9a-z]([A-Z0-9a-z-]{0,30}[A-Z0-9a-z])?\\.){1,5}[A-Za-z]{2,8}";

// The 64 raw bytes of the SHA-512 digest of the text's UTF-8 bytes (not hexadecimal text);
// nothing when the text is not valid UTF-8.
DIVODIZARA_EXPORT std::optional<platform::Data> sha512(std::string_view text);

}  // namespace divodizara
