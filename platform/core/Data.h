#pragma once

#include "platform_core_export.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A byte buffer with Foundation's Data conversions: Base64 text (as JSON writes raw data), hex
// text, and UTF-8 text. Equality compares the bytes.
class PLATFORM_CORE_EXPORT Data {
public:
    Data() = default;
    explicit Data(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    Data(const void* bytes, std::size_t count);
    // The bytes of the text as they are (UTF-8 for ordinary strings).
    static Data fromString(std::string_view text) { return Data(text.data(), text.size()); }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& mutableBytes() { return bytes_; }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool isEmpty() const { return bytes_.empty(); }
    std::uint8_t operator[](std::size_t index) const { return bytes_[index]; }

    // The bytes copied into a std::string, unchecked.
    std::string toString() const { return std::string(bytes_.begin(), bytes_.end()); }
    // The bytes as text when they are valid UTF-8; nothing otherwise.
    std::optional<std::string> utf8String() const;

    void append(const void* bytes, std::size_t count);
    void append(const Data& other) { append(other.data(), other.size()); }
    void append(std::string_view text) { append(text.data(), text.size()); }
    // Bytes [offset, offset + count) clamped to the buffer.
    Data subdata(std::size_t offset, std::size_t count) const;

    // Standard alphabet with "=" padding and no line breaks (Foundation's default form).
    std::string base64EncodedString() const;
    // Reads Base64 text in the same form. Like Foundation, the text must be padded to a multiple of
    // four; any other character (line breaks and spaces included) makes it fail unless
    // ignoreUnknownCharacters is set, in which case such characters are skipped.
    static std::optional<Data> fromBase64(std::string_view text, bool ignoreUnknownCharacters = false);

    // Two lower-case hex digits per byte.
    std::string hexString() const;
    // Reads hex digits of either case; an odd count or another character fails.
    static std::optional<Data> fromHex(std::string_view text);

    friend bool operator==(const Data&, const Data&) = default;
    std::size_t hash() const;

private:
    std::vector<std::uint8_t> bytes_;
};

// True when text is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
PLATFORM_CORE_EXPORT bool isValidUTF8(std::string_view text);

}  // namespace platform

template <>
struct std::hash<platform::Data> {
    std::size_t operator()(const platform::Data& data) const { return data.hash(); }
};
