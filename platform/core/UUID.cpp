/*
 * Makes, parses, prints and hashes 16-byte identifiers. A new one takes its bytes from the
 * kernel's random source and then has its version and variant bits set, while parsed bytes are
 * kept as read. Printing writes the layout that parsing accepts, so the bytes survive a trip
 * through text.
 */
#include "platform/core/UUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace platform {

namespace {

void fillRandom(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    // getrandom may hand over fewer bytes than asked or be interrupted by a signal, so the loop
    // resumes at done until the buffer is full.
    while (done < count) {
        ssize_t n = ::getrandom(out + done, count - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // No kernel entropy call: fall back to the library's source rather than fail.
            std::random_device device;
            for (; done < count; ++done) out[done] = static_cast<std::uint8_t>(device());
        }
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

UUID::UUID() {
    fillRandom(bytes_.data(), bytes_.size());
    // Only the high four bits change: 0xE1 becomes 0x41.
    bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
    bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Bytes bytes{};
    std::size_t b = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = hexValue(text[i]);
        // Each group has an even number of digits, so a pair never straddles a hyphen and i + 1
        // stays at most 35.
        int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[b++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes_[i] >> 4];
        out += digits[bytes_[i] & 15];
    }
    return out;
}

std::size_t UUID::hash() const {
    std::uint64_t a, c;
    std::memcpy(&a, bytes_.data(), 8);
    std::memcpy(&c, bytes_.data() + 8, 8);
    // Without the multiplication, every UUID with two equal halves would hash to zero.
    return static_cast<std::size_t>(a ^ (c * 0x9E3779B97F4A7C15ull));
}

}  // namespace platform
