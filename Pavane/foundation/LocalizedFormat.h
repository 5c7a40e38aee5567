#pragma once

// The formatter of translated texts. Translation tables come from outside the program, so their
// texts are never handed to printf: this formatter knows a few conversions and prints everything
// else as it stands.
//
//   "%@"            the next argument as text
//   "%d", "%i", "%u", "%ld", "%lu", "%lld", "%llu", "%li", "%lli"
//                   the next argument as a whole number (a text argument is printed as it is)
//   "%1$@", "%2$d"  the numbered argument (from 1); numbered and plain conversions may be mixed,
//                   plain ones count on their own
//   "%%"            one "%"
//
// Any other "%" sequence ("%s", "%n", "%5.2f", a "%" at the end) and any conversion without an
// argument for it is copied to the result unchanged and consumes no argument.

#include "pavane_export.h"

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace pavane {

// One argument of a translated text: a text or a number.
class PAVANE_EXPORT LocalizedArg {
public:
    LocalizedArg(std::string_view text) : text_(text), wholeText_(text) {}
    LocalizedArg(const std::string& text) : text_(text), wholeText_(text) {}
    LocalizedArg(const char* text) : LocalizedArg(std::string_view(text ? text : "")) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    LocalizedArg(T value) : text_(std::to_string(value)), wholeText_(text_) {}
    LocalizedArg(double value);

    // What "%@" prints.
    const std::string& text() const { return text_; }
    // What "%d" prints: the number (a double truncated toward zero), or a text argument as it is.
    const std::string& wholeNumberText() const { return wholeText_; }

private:
    std::string text_;
    std::string wholeText_;
};

PAVANE_EXPORT std::string formatLocalized(std::string_view format, const std::vector<LocalizedArg>& args);

}  // namespace pavane
