/*
 * Derives symmetric keys, seals and opens bytes with AES-GCM, and keeps two kinds of encrypted
 * file on top of that: plain text and a JSON dictionary of strings. Every encrypting call ends in
 * seal and every decrypting call in open, which must agree on one layout: nonce, ciphertext, tag.
 * Writers of the same path in this process share a lock from pathLock, and a dictionary update
 * holds it from reading to writing. Failures travel back as Result values, except in key
 * derivation, which ends the process.
 */
#include "Divodizara/system/Crypto.h"

#include "Divodizara/core/Errors.h"
#include "Divodizara/core/JSON.h"
#include "Divodizara/system/HardwareAddress.h"
#include "platform/core/FileOps.h"
#include "platform/core/UTF16.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace divodizara {

using platform::Data;
using platform::Error;
using platform::Result;

namespace {

// Part of the key's definition: another round count gives another key for the same password and
// salt, and data sealed before the change no longer opens.
constexpr int pbkdf2Rounds = 10000;
// 32 bytes makes cipherForKey choose AES-256 for password keys.
constexpr std::size_t derivedKeyLength = 32;
// Together with the tag this adds 28 bytes to the content, so 5 bytes of text seal to 33. Changing
// either length makes existing sealed data unreadable.
constexpr std::size_t nonceLength = 12;
constexpr std::size_t tagLength = 16;

Error cryptoError(int code, std::string message) {
    return Error(std::string(CryptoKitError::domain), code, std::move(message));
}

// The key length alone selects the AES variant. Keys read from base64 can have other lengths;
// those give null here, which seal and open report as incorrectKeySize.
const EVP_CIPHER* cipherForKey(const SymmetricKey& key) {
    switch (key.bytes().size()) {
    case 16: return EVP_aes_128_gcm();
    case 24: return EVP_aes_192_gcm();
    case 32: return EVP_aes_256_gcm();
    default: return nullptr;
    }
}

// Lets the context be freed on every return path, the error returns included.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Output is the nonce, then ciphertext as long as the plaintext, then the tag, in one buffer
// allocated up front. Empty plaintext is allowed and gives just nonce and tag.
Result<Data> seal(const SymmetricKey& key, const Data& plaintext) {
    const EVP_CIPHER* cipher = cipherForKey(key);
    if (!cipher) return cryptoError(CryptoKitError::incorrectKeySize, "incorrect key size");
    std::vector<std::uint8_t> out(nonceLength + plaintext.size() + tagLength);
    // A new nonce for each call, written straight into the front of the output so that open can
    // find it. GCM must not see the same nonce twice under one key. It also means that sealing
    // equal content twice gives different bytes.
    if (RAND_bytes(out.data(), static_cast<int>(nonceLength)) != 1) {
        return cryptoError(CryptoKitError::underlyingCoreCryptoError, "no random nonce");
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The order matters: choose the cipher, set the nonce length, and only then supply key and
    // nonce, which are read at the length set before. The tag can be fetched only after the final
    // call. In GCM that final call writes no bytes, so pointing it at the tag's place is harmless.
    if (!context || EVP_EncryptInit_ex(context.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonceLength), nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), out.data()) != 1 ||
        (!plaintext.isEmpty() && EVP_EncryptUpdate(context.get(), out.data() + nonceLength, &length, plaintext.data(),
                                                   static_cast<int>(plaintext.size())) != 1) ||
        EVP_EncryptFinal_ex(context.get(), out.data() + nonceLength + plaintext.size(), &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagLength),
                            out.data() + nonceLength + plaintext.size()) != 1) {
        return cryptoError(CryptoKitError::underlyingCoreCryptoError, "sealing failed");
    }
    return Data(std::move(out));
}

Result<Data> open(const SymmetricKey& key, const Data& sealed) {
    // Must come before the subtraction below, which is unsigned and would wrap for shorter input.
    // Exactly 28 bytes is valid and stands for empty content.
    if (sealed.size() < nonceLength + tagLength) {
        return cryptoError(CryptoKitError::incorrectParameterSize, "incorrect parameter size");
    }
    const EVP_CIPHER* cipher = cipherForKey(key);
    if (!cipher) return cryptoError(CryptoKitError::incorrectKeySize, "incorrect key size");
    const std::size_t cipherLength = sealed.size() - nonceLength - tagLength;
    std::vector<std::uint8_t> plain(cipherLength);
    // The tag is copied out because the control call takes a non-const pointer, while the sealed
    // data is const.
    std::uint8_t tag[tagLength];
    std::copy_n(sealed.data() + nonceLength + cipherLength, tagLength, tag);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!context || EVP_DecryptInit_ex(context.get(), cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonceLength), nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), sealed.data()) != 1 ||
        (cipherLength > 0 && EVP_DecryptUpdate(context.get(), plain.data(), &length, sealed.data() + nonceLength,
                                               static_cast<int>(cipherLength)) != 1) ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagLength), tag) != 1) {
        return cryptoError(CryptoKitError::underlyingCoreCryptoError, "opening failed");
    }
    std::uint8_t finalBlock[16];
    // The tag is checked here, after the plaintext buffer has already been filled. That buffer
    // must not leave the function before this succeeds. A wrong key, or a change to nonce,
    // ciphertext or tag, ends here.
    if (EVP_DecryptFinal_ex(context.get(), finalBlock, &length) != 1) {
        return cryptoError(CryptoKitError::authenticationFailure, "authentication failure");
    }
    return Data(std::move(plain));
}

// One lock per file path, so writes to a path within the process never interleave.
std::shared_ptr<std::mutex> pathLock(const std::string& path) {
    // Neither object is ever destroyed, so both remain usable while static objects are torn down
    // at exit. Entries are not removed, so the map grows by one for each distinct path.
    static auto* registryMutex = new std::mutex;
    static auto* registry = new std::map<std::string, std::shared_ptr<std::mutex>>;
    std::error_code ec;
    // Spellings such as "a/./b" and "a/b" get the same lock. The normalisation is purely textual,
    // so a symbolic link and its target get different ones.
    std::string key = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) key = path;
    // Guards only the lookup. The returned mutex is locked by the caller, so slow work on one file
    // does not hold up other paths.
    std::lock_guard lock(*registryMutex);
    auto& entry = (*registry)[key];
    if (!entry) entry = std::make_shared<std::mutex>();
    return entry;
}

using Dictionary = std::map<std::string, std::string>;

JSONOutputFormatting prettySorted() {
    JSONOutputFormatting formatting;
    formatting.prettyPrinted = true;
    formatting.sortedKeys = true;
    return formatting;
}

// Derives the key from the password anew on each call, so all the PBKDF2 rounds are paid every
// time.
Result<Data> sealDictionary(const Dictionary& dictionary, const std::string& pass) {
    auto json = asJson(dictionary, prettySorted());
    if (json.isFailure()) return json.error();
    return CryptoZel::encript(SymmetricKey::withPassword(pass), std::string_view(json.value()));
}

// Takes no lock itself: set calls it while holding the path's mutex, which is not recursive, so
// locking here would deadlock. A missing file or a wrong password returns an error before any JSON
// is decoded.
Result<Dictionary> loadDictionary(const std::string& path, const std::string& pass) {
    auto bytes = platform::FileOps::readData(path);
    if (bytes.isFailure()) return bytes.error();
    auto plain = CryptoZel::decriptData(SymmetricKey::withPassword(pass), bytes.value());
    if (plain.isFailure()) return plain.error();
    // Invalid byte sequences read as U+FFFD rather than failing.
    const std::string text = platform::toUTF8(platform::toUTF16(plain.value().toString()));
    return decodeFromJson<Dictionary>(text);
}

}  // namespace

// The salt is this machine's hardware address without colons ("AA:BB" becomes "AABB"). The same
// password therefore gives another key when the address differs, and data sealed under the old one
// stays closed. Use the overload with an explicit salt for data that moves between machines.
SymmetricKey SymmetricKey::withPassword(std::string_view password) {
    std::string salt = Network::macAddress();
    std::erase(salt, ':');
    return withPassword(password, Data::fromString(salt));
}

SymmetricKey SymmetricKey::withPassword(std::string_view password, const Data& withSalt) {
    std::vector<std::uint8_t> out(derivedKeyLength, 0);
    // Gives OpenSSL a valid pointer to go with a salt length of 0.
    static const std::uint8_t noBytes = 0;
    const int status = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                         withSalt.isEmpty() ? &noBytes : withSalt.data(), static_cast<int>(withSalt.size()),
                                         pbkdf2Rounds, EVP_sha1(), static_cast<int>(derivedKeyLength), out.data());
    if (status != 1) {
        // Going on with a key of zeros would seal with a known key: stop instead.
        std::fprintf(stderr, "SECURITY FAILURE: Could not derive secure password (%d)\n", status);
        std::abort();
    }
    return SymmetricKey(Data(std::move(out)));
}

// The decoded length is not checked here; a key that is not 16, 24 or 32 bytes long is refused
// only when it is first used to seal or open.
std::optional<SymmetricKey> SymmetricKey::base64Encoded(std::string_view text) {
    auto data = Data::fromBase64(text, false);
    if (!data) return std::nullopt;
    return SymmetricKey(std::move(*data));
}

// The text is the key itself, not a password or a digest, and must be guarded like one.
std::string SymmetricKey::base64() const {
    return bytes_.base64EncodedString();
}

Result<Data> CryptoZel::encript(const SymmetricKey& with, const Data& data) {
    return seal(with, data);
}

Result<Data> CryptoZel::encript(const SymmetricKey& with, std::string_view string) {
    return seal(with, Data::fromString(string));
}

Result<Data> CryptoZel::decriptData(const SymmetricKey& with, const Data& encryptedData) {
    return open(with, encryptedData);
}

// Text conversion starts only after the tag has been verified, so an authentication error is
// returned before any question of encoding arises.
Result<std::string> CryptoZel::decriptString(const SymmetricKey& with, const Data& encryptedData) {
    auto plain = open(with, encryptedData);
    if (plain.isFailure()) return plain.error();
    return detail::utf8Text(plain.value());
}

Result<Data> encrypted(const Data& data, const SymmetricKey& key) {
    return CryptoZel::encript(key, data);
}

Result<Data> decrypted(const Data& data, const SymmetricKey& key) {
    return CryptoZel::decriptData(key, data);
}

// Runs the full key derivation on each call. For many items, derive the key once and use the
// overload that takes it.
Result<Data> encrypted(const Data& data, std::string_view password) {
    return CryptoZel::encript(SymmetricKey::withPassword(password), data);
}

Result<Data> decrypted(const Data& data, std::string_view password) {
    return CryptoZel::decriptData(SymmetricKey::withPassword(password), data);
}

// The error-code form makes a failed lookup read as false instead of throwing. True says only that
// something is at the path, not that this key opens it.
bool FileCrypted::exists() const {
    std::error_code ec;
    return std::filesystem::exists(url_.path(), ec);
}

Result<void> FileCrypted::setContentR(std::string_view content) const {
    // Sealing happens before the lock is taken, so the lock covers only the write, and a sealing
    // failure leaves the present file untouched.
    auto sealed = CryptoZel::encript(key_, content);
    if (sealed.isFailure()) return sealed.error();
    // Declared before the guard so that the mutex outlives it; locals are destroyed in reverse
    // order.
    const auto lock = pathLock(url_.path());
    std::lock_guard guard(*lock);
    // Mode 0600 lets only the owner read and write the file.
    return platform::FileOps::writeFileAtomically(url_.path(), sealed.value(), 0600);
}

Result<std::string> FileCrypted::getContentR() const {
    auto bytes = platform::FileOps::readData(url_.path());
    if (bytes.isFailure()) return bytes.error();
    return CryptoZel::decriptString(key_, bytes.value());
}

CryptoDictFileID::CryptoDictFileID(std::string path, std::string pass) : path_(std::move(path)), pass_(std::move(pass)) {
    if (path_.ends_with('/')) path_.pop_back();
    // Held across the test and the write, so two objects made for the same path in this process
    // cannot both find it missing, with the later one wiping entries set in between.
    const auto lock = pathLock(path_);
    std::lock_guard guard(*lock);
    std::error_code ec;
    // An existing file is not opened here, so a wrong password shows up only at the first get or
    // set.
    if (std::filesystem::exists(path_, ec)) return;
    auto sealed = sealDictionary({}, pass_);
    // The constructor reports no failure; if the file could not be created, later calls return the
    // read error.
    if (sealed.isFailure()) return;
    (void)platform::FileOps::writeFileAtomically(path_, sealed.value(), 0600);
}

// Reads, derives the key and decrypts on every call. Nothing is cached, so values set through
// another object are seen. An absent key is an error, not an empty string.
Result<std::string> CryptoDictFileID::get(std::string_view key) const {
    auto dictionary = loadDictionary(path_, pass_);
    if (dictionary.isFailure()) return dictionary.error();
    auto it = dictionary.value().find(std::string(key));
    if (it == dictionary.value().end()) return WTF("nil for optional value of type <String>", 0);
    return it->second;
}

Result<void> CryptoDictFileID::set(std::string_view key, std::optional<std::string> value) const {
    // Covers the whole read, change and write. With a narrower lock, two threads setting different
    // keys could load the same old dictionary, and the later write would lose the earlier entry.
    const auto lock = pathLock(path_);
    std::lock_guard guard(*lock);
    auto dictionary = loadDictionary(path_, pass_);
    // Stopping here keeps a file that cannot be opened with this password from being replaced.
    if (dictionary.isFailure()) return dictionary.error();
    auto& entries = dictionary.value();
    // No value means remove: with a = 1 and b = 2 stored, setting a to nothing leaves only b.
    // Removing an absent key succeeds and still rewrites the file.
    if (value) {
        entries[std::string(key)] = std::move(*value);
    } else {
        entries.erase(std::string(key));
    }
    auto sealed = sealDictionary(entries, pass_);
    if (sealed.isFailure()) return sealed.error();
    return platform::FileOps::writeFileAtomically(path_, sealed.value(), 0600);
}

}  // namespace divodizara
