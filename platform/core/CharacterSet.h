#pragma once

// Foundation's CharacterSet: a set of Unicode scalars, backed by an ICU UnicodeSet. Immutable once
// made, so copies share their storage and may be used from any thread.

#include "platform_core_export.h"

#include <memory>
#include <string_view>

namespace platform {

class PLATFORM_CORE_EXPORT CharacterSet {
public:
    // The empty set.
    CharacterSet();

    // Every Unicode scalar of the UTF-8 text (CharacterSet(charactersIn:)).
    static CharacterSet characters(std::string_view charactersIn);
    // Unicode general category Z*, U+0009 to U+000D and U+0085, as Foundation defines it.
    static CharacterSet whitespacesAndNewlines();

    bool contains(char32_t scalar) const;
    // True when the set has at least one member in the plane (0 to 16) of 65,536 code points.
    bool hasMember(int inPlane) const;
    bool isEmpty() const;

private:
    struct Impl;
    explicit CharacterSet(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> impl_;
};

}  // namespace platform
