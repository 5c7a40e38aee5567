#pragma once

// Foundation's reading conversions between the scalar kinds of the user defaults (internal to
// platform_foundation; see UserDefaults.h for the rules).

#include "platform/foundation/DefaultsValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::defaults {

// The leading integer of a text: optional white space and sign, then digits; saturated; 0 when
// there are no digits.
int64_t leadingInteger(std::string_view text);
// The leading number of a text (C locale, so "2.5" parses whatever the user's locale); 0 when there
// is none.
double leadingDouble(std::string_view text);
// Shortest text that reads back as the same double ("150", "0.1", "1e+20").
std::string doubleText(double value);

bool toBool(const DefaultsValue& value);
int64_t toInteger(const DefaultsValue& value);
double toDouble(const DefaultsValue& value);
std::optional<std::string> toString(const DefaultsValue& value);

}  // namespace platform::defaults
