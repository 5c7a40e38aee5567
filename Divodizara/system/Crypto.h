#pragma once

// Authenticated encryption of data, text and small files: AES-GCM sealing under a key the caller
// gives or one derived from a password with PBKDF2-HMAC-SHA1 (10000 rounds, 32 bytes). A key from
// a password alone is salted with the machine's primary hardware address (Network::macAddress
// without ":"), so what it seals opens only on a machine with the same address. The library holds
// no password, key or salt of its own.
//
// Sealed form: 12-byte random nonce, ciphertext (as long as the plaintext), 16-byte tag; no
// additional authenticated data. A sealed value is at least 28 bytes.
//
// Stores: FileCrypted (one sealed text file) and CryptoDictFileID (a dictionary of texts as one
// sealed JSON file). Both write their file atomically, and writes to one path within the process
// run one at a time (a set is a read-modify-write of the whole file).

#include "divodizara_export.h"
#include "platform/core/Data.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <optional>
#include <string>
#include <string_view>

namespace divodizara {

// Errors of sealing and opening.
namespace CryptoKitError {
inline constexpr std::string_view domain = "CryptoKit.CryptoKitError";
inline constexpr int incorrectKeySize = 1;
inline constexpr int incorrectParameterSize = 2;  // a sealed value shorter than 28 bytes
inline constexpr int authenticationFailure = 3;   // wrong key, or changed data
inline constexpr int underlyingCoreCryptoError = 4;
}  // namespace CryptoKitError

class DIVODIZARA_EXPORT SymmetricKey {
public:
    explicit SymmetricKey(platform::Data bytes) : bytes_(std::move(bytes)) {}

    // PBKDF2-HMAC-SHA1 of the password's UTF-8 bytes, salted with the hardware address text
    // without ":" (no salt on a machine without one). Machine-bound.
    static SymmetricKey withPassword(std::string_view password);
    // The same with the given salt; the same key on every machine.
    static SymmetricKey withPassword(std::string_view password, const platform::Data& withSalt);
    // The bytes of standard Base64 text (no characters skipped); nothing when it does not decode.
    // No length check: a key that is not 16, 24 or 32 bytes fails at sealing.
    static std::optional<SymmetricKey> base64Encoded(std::string_view text);

    // Standard Base64 with "=" padding.
    std::string base64() const;
    const platform::Data& bytes() const { return bytes_; }

    friend bool operator==(const SymmetricKey&, const SymmetricKey&) = default;

private:
    platform::Data bytes_;
};

struct DIVODIZARA_EXPORT CryptoZel {
    CryptoZel() = delete;
    static platform::Result<platform::Data> encript(const SymmetricKey& with, const platform::Data& data);
    // The text's UTF-8 bytes, sealed.
    static platform::Result<platform::Data> encript(const SymmetricKey& with, std::string_view string);
    static platform::Result<platform::Data> decriptData(const SymmetricKey& with, const platform::Data& encryptedData);
    // The opened bytes as text; bytes that are not UTF-8 fail with WTF("can't convert Data to string").
    static platform::Result<std::string> decriptString(const SymmetricKey& with, const platform::Data& encryptedData);
};

// Sealing and opening on the data itself.
DIVODIZARA_EXPORT platform::Result<platform::Data> encrypted(const platform::Data& data, const SymmetricKey& key);
DIVODIZARA_EXPORT platform::Result<platform::Data> decrypted(const platform::Data& data, const SymmetricKey& key);
// Under SymmetricKey::withPassword(password).
DIVODIZARA_EXPORT platform::Result<platform::Data> encrypted(const platform::Data& data, std::string_view password);
DIVODIZARA_EXPORT platform::Result<platform::Data> decrypted(const platform::Data& data, std::string_view password);

// One sealed text file.
class DIVODIZARA_EXPORT FileCrypted {
public:
    FileCrypted(platform::URL url, SymmetricKey key) : url_(std::move(url)), key_(std::move(key)) {}

    const platform::URL& url() const { return url_; }
    bool exists() const;
    // Seals the text and writes the file atomically (mode 0600).
    platform::Result<void> setContentR(std::string_view content) const;
    // Reads and opens the file; text that is not UTF-8 fails with WTF("can't convert Data to string").
    platform::Result<std::string> getContentR() const;

private:
    platform::URL url_;
    SymmetricKey key_;
};

// A dictionary from text to text in one sealed, pretty-printed JSON file with sorted keys, under a
// key derived from the password at every use.
class DIVODIZARA_EXPORT CryptoDictFileID {
public:
    // Drops one trailing "/" from the path; creates the file with an empty dictionary when it is
    // missing (a failure there shows up at the first get or set).
    CryptoDictFileID(std::string path, std::string pass);

    const std::string& path() const { return path_; }
    bool debug() const { return debug_; }

    // The value under the key; WTF("nil for optional value of type <String>") when absent.
    platform::Result<std::string> get(std::string_view key) const;
    // Stores the value (no value removes the key) and rewrites the whole file atomically.
    platform::Result<void> set(std::string_view key, std::optional<std::string> value) const;

private:
    std::string path_;
    std::string pass_;
    bool debug_ = true;
};

}  // namespace divodizara
