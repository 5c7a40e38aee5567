#pragma once

// Sample texts for the string tests: characters of more than one code point. "é" comes precomposed
// (U+00E9) or decomposed (e + U+0301).

#include <string>

namespace divodizara::test {

inline const std::string eAcute = "\u00E9";
inline const std::string eDecomposed = "e\u0301";
inline const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // one ZWJ sequence
inline const std::string flagFR = "\U0001F1EB\U0001F1F7";
inline const std::string flagDE = "\U0001F1E9\U0001F1EA";

}  // namespace divodizara::test
