#pragma once

// The short date text a file tile shows: "Today, 9:41 AM", "Yesterday, 21:05" or a full date and
// time such as "31/01/2025, 09:05".
//
// The date order and the 12- or 24-hour clock come from a fixed table of region codes rather than
// the locale's own formats, so one table decides for every interface language. The region code is
// read from the current locale's identifier (Calendar.h), normalised first: the POSIX form the
// environment gives ("en_US.UTF-8", "de_DE@euro") would otherwise leave "US.UTF-8", which no row
// matches, and every American user would get the 24-hour clock.
//
// "Today" and "Yesterday" are plain texts, the same in every interface language, in what is shown;
// what is spoken (a tile's accessible text) gives its own day words.

#include "platform/core/Date.h"

#include <string>
#include <string_view>

namespace lumbra {

// The region code of a locale identifier: the identifier itself when it is two characters long (a
// bare language such as "en"), otherwise what follows its first three characters ("en_US" gives
// "US"; "zh_Hans_CN" gives "Hans_CN", which matches no row). The identifier is normalised first.
std::string displayRegionCode(std::string_view localeIdentifier);

// ", h:mm a" for the 12-hour regions, else ", HH:mm".
std::string displayTimeFormat();
std::string displayTimeFormat(std::string_view localeIdentifier);
// "MM/dd/yyyy, h:mm a", "yyyy/MM/dd, HH:mm" or "dd/MM/yyyy, HH:mm" by region.
std::string displayDateTimeFormat();
std::string displayDateTimeFormat(std::string_view localeIdentifier);

// The tile's text for the date in the current calendar, locale and time zone: the calendar (not a
// 24-hour window) decides what is today and yesterday.
std::string displayText(platform::Date date);
// The same with the given words for today and yesterday (the interface language's, for speech).
std::string displayText(platform::Date date, std::string_view today, std::string_view yesterday);

}  // namespace lumbra
