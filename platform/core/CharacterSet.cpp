/*
 * Builds sets of code points in an ICU UnicodeSet and answers membership questions about them.
 * Both factories fill a new Impl, freeze it and pass it on as a pointer to const, so copies of a
 * set can share it.
 */
#include "platform/core/CharacterSet.h"

#include <unicode/uniset.h>
#include <unicode/unistr.h>

namespace platform {

struct CharacterSet::Impl {
    icu::UnicodeSet set;
};

CharacterSet::CharacterSet() : impl_(std::make_shared<Impl>()) {}

CharacterSet::CharacterSet(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

CharacterSet CharacterSet::characters(std::string_view charactersIn) {
    auto impl = std::make_shared<Impl>();
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(charactersIn.data(), static_cast<int32_t>(charactersIn.size())));
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        impl->set.add(c);
        // A scalar above U+FFFF takes two UTF-16 units, so the index moves by 2 for it; a step of
        // 1 would land on its second half.
        i += U16_LENGTH(c);
    }
    impl->set.freeze();
    return CharacterSet(std::move(impl));
}

CharacterSet CharacterSet::whitespacesAndNewlines() {
    static const CharacterSet shared = [] {
        auto impl = std::make_shared<Impl>();
        UErrorCode status = U_ZERO_ERROR;
        impl->set.applyPattern(icu::UnicodeString(u"[\\p{Z}\\u0009-\\u000D\\u0085]"), status);
        impl->set.freeze();
        return CharacterSet(std::move(impl));
    }();
    return shared;
}

bool CharacterSet::contains(char32_t scalar) const {
    return impl_->set.contains(static_cast<UChar32>(scalar));
}

bool CharacterSet::hasMember(int inPlane) const {
    if (inPlane < 0 || inPlane > 16) return false;
    // Plane 1 starts at 0x10000, and the test then covers 0x10000 to 0x1FFFF inclusive.
    const UChar32 first = static_cast<UChar32>(inPlane) << 16;
    return impl_->set.containsSome(first, first + 0xFFFF);
}

bool CharacterSet::isEmpty() const {
    return impl_->set.isEmpty();
}

}  // namespace platform
