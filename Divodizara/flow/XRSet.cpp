/*
 * Words the message for a failed lookup in a set and stops the process with it.
 */
#include "Divodizara/flow/XRSet.h"

#include <cstdio>
#include <cstdlib>

namespace divodizara::XR {

namespace detail {
// A null stored type means that the key has no entry; otherwise it names the type found there.
void setMisuse(const std::string& key, const char* asked, const std::type_info* stored) {
    std::fprintf(stderr, "XR::Set: asked for %s as %s, but %s%s\n", key.c_str(), asked,
                 stored ? "it holds a " : "nothing is stored there", stored ? stored->name() : "");
    std::abort();
}
}  // namespace detail

std::string Set::describe(const Key& key) {
    if (const auto* name = std::get_if<std::string>(&key)) return "the name \"" + *name + "\"";
    return std::string("the type ") + std::get<std::type_index>(key).name();
}

}  // namespace divodizara::XR
