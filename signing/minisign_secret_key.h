#pragma once
// A minisign secret key as "minisign -G -W" writes it: without a password, so a
// publishing machine can sign unattended. No call blocks.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct MinisignSecretKey {
    std::array<uint8_t, 8> keyId{};
    std::array<uint8_t, 64> key{};  // libsodium's Ed25519 secret key: seed, then public key
};

// The key from the text of a ".key" file; nothing when it is not an unencrypted
// Ed25519 minisign key or its checksum does not match.
std::optional<MinisignSecretKey> ParseMinisignSecretKey(std::string_view fileText);

// Whether the text is a minisign secret key made with a password, whose secret
// is encrypted; such a key cannot sign without the password.
bool IsEncryptedMinisignSecretKey(std::string_view fileText);
