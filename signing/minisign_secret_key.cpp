#include "signing/minisign_secret_key.h"

#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

#include "signing/minisign_base64.h"

namespace {

// The layout of the decoded key: three two-byte algorithm names, the password
// derivation's salt and limits, then the key number, the key and a checksum.
constexpr size_t kSignatureAlgorithm = 0;
constexpr size_t kDerivationAlgorithm = 2;
constexpr size_t kChecksumAlgorithm = 4;
constexpr size_t kKeyId = 6 + 32 + 8 + 8;
constexpr size_t kKey = kKeyId + 8;
constexpr size_t kChecksum = kKey + 64;
constexpr size_t kSize = kChecksum + 32;

bool Named(const std::vector<uint8_t>& bytes, size_t at, const char (&name)[3]) {
    return bytes[at] == static_cast<uint8_t>(name[0]) &&
           bytes[at + 1] == static_cast<uint8_t>(name[1]);
}

// The decoded key line, when it has a key's size.
std::optional<std::vector<uint8_t>> KeyBytes(std::string_view fileText) {
    // The first line is the untrusted comment, the second the key.
    const size_t lineEnd = fileText.find('\n');
    if (lineEnd == std::string_view::npos) return std::nullopt;
    std::string_view keyLine = fileText.substr(lineEnd + 1);
    keyLine = keyLine.substr(0, keyLine.find('\n'));
    std::optional<std::vector<uint8_t>> bytes = DecodeMinisignBase64(keyLine);
    if (!bytes || bytes->size() != kSize) return std::nullopt;
    return bytes;
}

// A password-protected key ("Sc") holds its secret encrypted; only an
// unencrypted one (no derivation: two zero bytes) can be used as it stands.
bool Encrypted(const std::vector<uint8_t>& bytes) {
    return bytes[kDerivationAlgorithm] != 0 || bytes[kDerivationAlgorithm + 1] != 0;
}

}  // namespace

std::optional<MinisignSecretKey> ParseMinisignSecretKey(std::string_view fileText) {
    if (sodium_init() < 0) return std::nullopt;
    const std::optional<std::vector<uint8_t>> bytes = KeyBytes(fileText);
    if (!bytes || !Named(*bytes, kSignatureAlgorithm, "Ed") ||
        !Named(*bytes, kChecksumAlgorithm, "B2") || Encrypted(*bytes))
        return std::nullopt;

    // The checksum is BLAKE2b-256 of the algorithm, the key number and the key;
    // "minisign -W" leaves it zero, having no password to check.
    std::vector<uint8_t> checked(bytes->begin(), bytes->begin() + 2);
    checked.insert(checked.end(), bytes->begin() + kKeyId, bytes->begin() + kChecksum);
    uint8_t checksum[32];
    crypto_generichash(checksum, sizeof checksum, checked.data(), checked.size(), nullptr, 0);
    sodium_memzero(checked.data(), checked.size());
    const uint8_t* stored = bytes->data() + kChecksum;
    if (sodium_memcmp(checksum, stored, sizeof checksum) != 0 &&
        !sodium_is_zero(stored, sizeof checksum))
        return std::nullopt;

    MinisignSecretKey key;
    std::memcpy(key.keyId.data(), bytes->data() + kKeyId, key.keyId.size());
    std::memcpy(key.key.data(), bytes->data() + kKey, key.key.size());
    // Either way the key must be whole: its public half follows from its seed.
    uint8_t publicKey[crypto_sign_PUBLICKEYBYTES];
    uint8_t derived[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, derived, key.key.data());
    const bool whole = sodium_memcmp(derived, key.key.data(), sizeof derived) == 0;
    sodium_memzero(derived, sizeof derived);
    if (!whole) return std::nullopt;
    return key;
}

bool IsEncryptedMinisignSecretKey(std::string_view fileText) {
    const std::optional<std::vector<uint8_t>> bytes = KeyBytes(fileText);
    return bytes && Encrypted(*bytes);
}
