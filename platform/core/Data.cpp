/*
 * Converts a byte buffer to and from Base64, hex and UTF-8 text. The encoders walk the bytes and
 * have no failure result; the decoders fill a fresh vector and hand it over only once the whole
 * text has been accepted, so a caller gets the complete bytes or nothing. Both decoders classify
 * characters with small functions that give -1 for one outside the alphabet. The UTF-8 check works
 * on a plain string view and decides whether the checked text conversion returns a value.
 */
#include "platform/core/Data.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// A count of 0 leaves the buffer empty without looking at the pointer, which may then be null.
Data::Data(const void* bytes, std::size_t count) {
    if (count) bytes_.assign(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + count);
}

std::optional<std::string> Data::utf8String() const {
    std::string text = toString();
    if (!isValidUTF8(text)) return std::nullopt;
    return text;
}

void Data::append(const void* bytes, std::size_t count) {
    if (count) bytes_.insert(bytes_.end(), static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + count);
}

Data Data::subdata(std::size_t offset, std::size_t count) const {
    // This test also keeps the subtraction below from wrapping around. With 10 bytes, offset 8 and
    // count 5, the count is cut to 2.
    if (offset >= bytes_.size()) return Data();
    count = std::min(count, bytes_.size() - offset);
    return Data(bytes_.data() + offset, count);
}

std::string Data::base64EncodedString() const {
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes_.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes_.size(); i += 3) {
        // Three bytes form one 24-bit number, cut into four 6-bit indexes from the top. "Man" (77,
        // 97, 110) gives 19, 22, 5, 46, which is "TWFu".
        std::uint32_t n = (bytes_[i] << 16) | (bytes_[i + 1] << 8) | bytes_[i + 2];
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += kBase64Alphabet[(n >> 6) & 63];
        out += kBase64Alphabet[n & 63];
    }
    const std::size_t rest = bytes_.size() - i;
    if (rest == 1) {
        // One byte fills the first index and two bits of the second; zero bits make up the rest.
        // Byte 77 gives 19 and 16, so "TQ==".
        std::uint32_t n = bytes_[i] << 16;
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t n = (bytes_[i] << 16) | (bytes_[i + 1] << 8);
        out += kBase64Alphabet[(n >> 18) & 63];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += kBase64Alphabet[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<Data> Data::fromBase64(std::string_view text, bool ignoreUnknownCharacters) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t quad = 0;
    int filled = 0;    // sextets in the current quad
    int padding = 0;   // "=" seen; after one, only "=" may follow
    for (unsigned char c : text) {
        if (c == '=') {
            // Padding may only complete a quad that holds two or three sextets.
            if (filled + padding < 2) return std::nullopt;
            // The pad is counted before the test, so "TWE==" fails: three sextets and two pads
            // make five.
            if (++padding + filled > 4) return std::nullopt;
            continue;
        }
        int v = base64Value(c);
        if (v < 0) {
            // The quad's counters stay as they are, so a skipped line break may fall in the middle
            // of a quad.
            if (ignoreUnknownCharacters) continue;
            return std::nullopt;
        }
        if (padding) return std::nullopt;  // data after padding
        quad = (quad << 6) | static_cast<std::uint32_t>(v);
        if (++filled == 4) {
            out.push_back(static_cast<std::uint8_t>(quad >> 16));
            out.push_back(static_cast<std::uint8_t>(quad >> 8));
            out.push_back(static_cast<std::uint8_t>(quad));
            quad = 0;
            filled = 0;
        }
    }
    // Only whole quads were read, or nothing at all: empty text decodes to an empty buffer, not to
    // a failure.
    if (filled == 0 && padding == 0) return Data(std::move(out));
    if (filled + padding != 4) return std::nullopt;  // unpadded or short
    // Two sextets hold 12 bits, and the byte is the upper 8; the low 4 are dropped whatever their
    // value. "TQ==" gives 19 * 64 + 16 = 1232, and 1232 >> 4 is 77.
    if (filled == 2) {
        out.push_back(static_cast<std::uint8_t>(quad >> 4));
    } else if (filled == 3) {
        // Three sextets hold 18 bits: two bytes above 2 spare bits, hence the shifts by 10 and 2.
        out.push_back(static_cast<std::uint8_t>(quad >> 10));
        out.push_back(static_cast<std::uint8_t>(quad >> 2));
    }
    return Data(std::move(out));
}

std::string Data::hexString() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes_.size() * 2);
    for (std::uint8_t b : bytes_) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<Data> Data::fromHex(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::vector<std::uint8_t> out(text.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = hexValue(static_cast<unsigned char>(text[2 * i]));
        int lo = hexValue(static_cast<unsigned char>(text[2 * i + 1]));
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return Data(std::move(out));
}

// Hashes the bytes through a view, without a copy. Equal buffers give equal hashes, as unordered
// containers need.
std::size_t Data::hash() const {
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
}

// Takes one sequence at a time: the lead byte sets the length and the first bits, each
// continuation byte adds six more, and the finished code point is checked against its range. Empty
// text is valid.
bool isValidUTF8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong ASCII,
        // so none of them may lead a sequence.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Must come before the loop, which would otherwise read past the end of a cut-off
        // sequence.
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Rejects values that fit a shorter form or exceed Unicode: E0 80 AF would give 0x2F, and
        // F4 90 80 80 would give 0x110000.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        i += len;
    }
    return true;
}

}  // namespace platform
