#pragma once

// A time interval (a double of seconds, possibly negative) read as whole days, hours, minutes and
// seconds, built from them, and written as clock text ("1:02:05").
//
// The whole-second readings start from t, the interval truncated toward zero to a 64-bit integer;
// divisions truncate toward zero and remainders keep the sign of the dividend (-125 s has
// minsTotal -2 and secVal -5). An interval that is not a number reads as 0 s; one beyond the 64-bit
// range (infinities included) reads as the nearest 64-bit value.

#include "divodizara_export.h"

#include <cstdint>
#include <string>

namespace divodizara {

// sec + 60 × mins + 3,600 × hrs + 86,400 × days, summed in 64-bit integers (in floating point when
// the sum does not fit them).
DIVODIZARA_EXPORT double doubleFrom(std::int64_t days, std::int64_t hrs, std::int64_t mins, std::int64_t sec);

// Clock text, in printf's terms: under an hour either way "%2d:%.2d" of minutes and seconds
// (" 1:05"), or "%.2d:%.2d" from 600 s on ("10:00"); from an hour on "%2d:%.2d:%.2d" of hours,
// minutes and seconds (" 1:02:05"). Each part keeps its own minus sign. The fraction of a second is
// dropped, not rounded.
DIVODIZARA_EXPORT std::string asStr(double interval);

// t
DIVODIZARA_EXPORT std::int64_t secTotal(double interval);
// |t| (the largest 64-bit value for the smallest one)
DIVODIZARA_EXPORT std::int64_t secTotalAbs(double interval);
// t ÷ 60, and its absolute value
DIVODIZARA_EXPORT std::int64_t minsTotal(double interval);
DIVODIZARA_EXPORT std::int64_t minsTotalAbs(double interval);
// t ÷ 3,600
DIVODIZARA_EXPORT std::int64_t hoursTotal(double interval);
// t ÷ 86,400
DIVODIZARA_EXPORT std::int64_t daysTotal(double interval);
// t remainder 60: the seconds of a clock display
DIVODIZARA_EXPORT std::int64_t secVal(double interval);
// (t ÷ 60) remainder 60: the minutes of a clock display
DIVODIZARA_EXPORT std::int64_t minsVal(double interval);
// The part of the interval below one whole second, times 1,000, with the interval's sign (1.2345
// gives 234.5, -1.5 gives -500).
DIVODIZARA_EXPORT double msVal(double interval);

}  // namespace divodizara
