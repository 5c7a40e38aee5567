/*
 * Reports misuse of a result on stderr, with the error's description when one is given, then
 * aborts.
 */
#include "platform/core/Result.h"

#include <cstdio>
#include <cstdlib>

namespace platform::detail {

void resultMisuse(const char* what, const Error* error) {
    if (error)
        std::fprintf(stderr, "fatal: %s: %s\n", what, error->description().c_str());
    else
        std::fprintf(stderr, "fatal: %s\n", what);
    std::abort();
}

}  // namespace platform::detail
