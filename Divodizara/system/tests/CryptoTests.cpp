/*
 * Checks password key derivation, AES-GCM sealing and the two sealed file stores against fixed
 * vectors and round trips. Sealed data is laid out as a 12-byte nonce, the ciphertext and a
 * 16-byte tag, so it is 28 bytes longer than its plaintext, and the size checks build on that. The
 * cipher tests work in memory, while the file tests seal into a temporary home and then look at
 * the file itself: its mode, its length and whether a refused write changed it. Errors come back
 * as results, so success is asserted before a value is taken wherever a failure would otherwise be
 * hard to read.
 */
#include "Divodizara/system/Crypto.h"

#include "platform/core/FileOps.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

using divodizara::CryptoZel;
using divodizara::SymmetricKey;
using platform::Data;

namespace {

SymmetricKey zeroKey() {
    return SymmetricKey(Data(std::vector<std::uint8_t>(32, 0)));
}

// Dereferences the parsed result without a check, so it may only be given well-formed hex
// literals.
Data hex(std::string_view text) {
    return *Data::fromHex(text);
}

// Compares domain and code together, so an equal code from another error domain does not count as
// a match.
bool isAuthenticationFailure(const platform::Error& error) {
    return error.is(divodizara::CryptoKitError::domain, divodizara::CryptoKitError::authenticationFailure);
}

}  // namespace

TEST(SysCrypto, passwordKeysMatchPbkdf2Vectors) {
    // PBKDF2-HMAC-SHA1, 10000 rounds, 32 bytes, computed independently.
    EXPECT_EQ(SymmetricKey::withPassword("password", Data::fromString("0a1b2c3d4e5f")).bytes().hexString(),
              "b32d1ec30345e5b0ca7c772ce1915419e79e143756d89fe220644ae0802b624a");
    // An empty salt is a valid input and still gives a full 32-byte key.
    EXPECT_EQ(SymmetricKey::withPassword("pw", Data()).bytes().hexString(),
              "a0a1bea946476f910b158a91e41acab9e91847191da0b6e1bb9423bb7fadc013");
    // The overload without a salt must be repeatable, or data sealed by password could not be
    // opened later. The next check shows that letter case counts.
    EXPECT_EQ(SymmetricKey::withPassword("secret"), SymmetricKey::withPassword("secret"));
    EXPECT_NE(SymmetricKey::withPassword("secret"), SymmetricKey::withPassword("Secret"));
}

TEST(SysCrypto, opensKnownSealedValues) {
    // AES-256-GCM with a zero key and a zero nonce (the published GCM test cases).
    auto empty = CryptoZel::decriptData(zeroKey(), hex("000000000000000000000000530f8afbc74536b9a963b4f1c4cb738b"));
    ASSERT_TRUE(empty.isSuccess());
    EXPECT_TRUE(empty.value().isEmpty());
    // 44 bytes: 12 of nonce, 16 of ciphertext and 16 of tag, hence 16 bytes of plaintext.
    auto zeros = CryptoZel::decriptData(
        zeroKey(), hex("000000000000000000000000cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"));
    ASSERT_TRUE(zeros.isSuccess());
    EXPECT_EQ(zeros.value(), Data(std::vector<std::uint8_t>(16, 0)));

    // Counting bytes (key 0 to 31, nonce 0 to 11) make each position different, so a swapped or
    // shifted key or nonce would show up here.
    std::vector<std::uint8_t> keyBytes(32), nonce(12);
    for (int i = 0; i < 32; ++i) keyBytes[i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 12; ++i) nonce[i] = static_cast<std::uint8_t>(i);
    Data sealed(nonce);
    // 34 bytes follow the nonce: 18 of ciphertext for the 18 characters of the expected text, then
    // the 16-byte tag.
    sealed.append(hex("0b77bb79b784e268e820fbeed5c90c08fba23a420b78917efd54d20fa6258d4296de"));
    auto text = CryptoZel::decriptString(SymmetricKey(Data(keyBytes)), sealed);
    ASSERT_TRUE(text.isSuccess());
    EXPECT_EQ(text.value(), "Lumbra sealed text");
}

TEST(SysCrypto, roundTripWrongKeyAndTampering) {
    // Both keys share one salt, so the password alone makes them differ.
    const SymmetricKey key = SymmetricKey::withPassword("correct horse", Data::fromString("salt"));
    const SymmetricKey other = SymmetricKey::withPassword("wrong horse", Data::fromString("salt"));

    auto emptySealed = CryptoZel::encript(key, Data());
    ASSERT_TRUE(emptySealed.isSuccess());
    // Sealing nothing still yields the nonce and the tag: 12 + 0 + 16 = 28.
    EXPECT_EQ(emptySealed.value().size(), 28u);
    EXPECT_TRUE(CryptoZel::decriptData(key, emptySealed.value()).value().isEmpty());

    // The non-ASCII letter takes two bytes in UTF-8, so the round trip also shows that text is
    // handled by bytes and not by characters.
    auto first = CryptoZel::encript(key, std::string_view("hello, wörld"));
    auto second = CryptoZel::encript(key, std::string_view("hello, wörld"));
    ASSERT_TRUE(first.isSuccess() && second.isSuccess());
    EXPECT_NE(first.value(), second.value());  // fresh nonces
    EXPECT_EQ(CryptoZel::decriptString(key, first.value()).value(), "hello, wörld");
    EXPECT_EQ(CryptoZel::decriptString(key, second.value()).value(), "hello, wörld");

    // A wrong key must be reported as an error; it must not hand back garbage as plaintext.
    auto wrong = CryptoZel::decriptData(other, first.value());
    ASSERT_TRUE(wrong.isFailure());
    EXPECT_TRUE(isAuthenticationFailure(wrong.error()));

    // Flips the lowest bit of one byte at a time, on a fresh copy each round. The loop passes
    // through nonce, ciphertext and tag, so a change in whichever part must be refused with the
    // same error.
    for (std::size_t i = 0; i < first.value().size(); ++i) {
        Data tampered = first.value();
        tampered.mutableBytes()[i] ^= 0x01;
        auto opened = CryptoZel::decriptData(key, tampered);
        ASSERT_TRUE(opened.isFailure()) << "byte " << i;
        EXPECT_TRUE(isAuthenticationFailure(opened.error()));
    }

    // 27 bytes is one less than the smallest sealed value, so this is a size error and not a
    // failed authentication.
    auto shortData = CryptoZel::decriptData(key, Data(std::vector<std::uint8_t>(27, 0)));
    ASSERT_TRUE(shortData.isFailure());
    EXPECT_EQ(shortData.error().code(), divodizara::CryptoKitError::incorrectParameterSize);

    // The free functions accept either a password or a ready key; the same kind is used on both
    // sides here.
    auto sealedByPassword = divodizara::encrypted(Data::fromString("data"), std::string_view("pw"));
    ASSERT_TRUE(sealedByPassword.isSuccess());
    EXPECT_EQ(divodizara::decrypted(sealedByPassword.value(), std::string_view("pw")).value(), Data::fromString("data"));
    EXPECT_TRUE(divodizara::decrypted(sealedByPassword.value(), std::string_view("px")).isFailure());
    EXPECT_EQ(divodizara::decrypted(divodizara::encrypted(Data::fromString("k"), key).value(), key).value(),
              Data::fromString("k"));
}

TEST(SysCrypto, keysFromBase64) {
    const SymmetricKey key = SymmetricKey::withPassword("x", Data::fromString("y"));
    auto back = SymmetricKey::base64Encoded(key.base64());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, key);
    EXPECT_FALSE(SymmetricKey::base64Encoded("not base64!").has_value());
    // Decoding checks only the base64 form and not the key length, so callers learn of a bad
    // length from the sealing result.
    auto shortKey = SymmetricKey::base64Encoded("AAAA");  // 3 bytes: accepted here, refused at sealing
    ASSERT_TRUE(shortKey.has_value());
    auto sealed = CryptoZel::encript(*shortKey, Data::fromString("x"));
    ASSERT_TRUE(sealed.isFailure());
    EXPECT_EQ(sealed.error().code(), divodizara::CryptoKitError::incorrectKeySize);
}

TEST(SysCryptoFiles, sealedTextFile) {
    const std::string path = platform::test::tempHome() + "/secret.txt";
    // Constructing the object does not create the file; exists() stays false until the first
    // write.
    const divodizara::FileCrypted file(platform::URL::fileURLWithPath(path), SymmetricKey::withPassword("p", Data::fromString("s")));
    EXPECT_FALSE(file.exists());
    auto missing = file.getContentR();
    ASSERT_TRUE(missing.isFailure());
    ASSERT_TRUE(file.setContentR("first").isSuccess());
    ASSERT_TRUE(file.setContentR("second").isSuccess());
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(file.getContentR().value(), "second");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the owner may read or write the sealed file. The mask strips the file type bits from
    // st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The length is the 28 bytes of overhead plus the 6 of "second", which proves that the second
    // write replaced the first instead of adding to it.
    EXPECT_EQ(platform::FileOps::readData(path).value().size(), 28u + 6u);

    const divodizara::FileCrypted wrong(file.url(), SymmetricKey::withPassword("q", Data::fromString("s")));
    EXPECT_TRUE(wrong.getContentR().isFailure());
}

TEST(SysCryptoFiles, sealedDictionaryStore) {
    const std::string folder = platform::test::tempHome() + "/a";
    std::filesystem::create_directories(folder);
    // The trailing slash is dropped from the path, and the constructor already creates the file,
    // before a key is set.
    const divodizara::CryptoDictFileID store(folder + "/b/", "pass");
    EXPECT_EQ(store.path(), folder + "/b");
    EXPECT_TRUE(store.debug());
    ASSERT_TRUE(std::filesystem::exists(folder + "/b"));

    auto absent = store.get("k");
    ASSERT_TRUE(absent.isFailure());
    EXPECT_EQ(absent.error().localizedDescription(), "nil for optional value of type <String>");

    ASSERT_TRUE(store.set("k", "v").isSuccess());
    ASSERT_TRUE(store.set("a", "1").isSuccess());
    EXPECT_EQ(store.get("k").value(), "v");
    // Setting nullopt removes a key, and removing one that was not there also counts as success.
    ASSERT_TRUE(store.set("missing", std::nullopt).isSuccess());
    ASSERT_TRUE(store.set("k", std::nullopt).isSuccess());
    EXPECT_TRUE(store.get("k").isFailure());
    EXPECT_EQ(store.get("a").value(), "1");

    // Another password cannot read or change it, and the file stays as it was.
    const auto before = platform::FileOps::readData(store.path()).value();
    // The bytes were captured before this object was built, so the last comparison also covers its
    // constructor: opening an existing store with another password must not reset it.
    const divodizara::CryptoDictFileID intruder(store.path(), "other");
    auto refused = intruder.set("a", "2");
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.error().code(), divodizara::CryptoKitError::authenticationFailure);
    EXPECT_EQ(platform::FileOps::readData(store.path()).value(), before);
}

// Four threads share one store and write three different keys each, "k0-0" to "k3-2". The keys
// live in one file, so if two calls interleaved their read and write, one would overwrite the
// other's key and a get below would fail.
TEST(SysCryptoFiles, concurrentSetsKeepEveryKey) {
    const divodizara::CryptoDictFileID store(platform::test::tempHome() + "/dict", "pass");
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing it; the store
        // is captured by reference and must outlive the threads.
        writers.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(store.set("k" + std::to_string(t) + "-" + std::to_string(i), "v").isSuccess());
            }
        });
    }
    // All writers must have finished before the twelve keys are read back.
    for (auto& w : writers) w.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(store.get("k" + std::to_string(t) + "-" + std::to_string(i)).isSuccess());
    }
}
