#pragma once
// A minisign public key: the Ed25519 key and the eight-byte number that names it,
// which every signature made with its secret half repeats. No call blocks.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

struct MinisignPublicKey {
    std::array<uint8_t, 8> keyId{};
    std::array<uint8_t, 32> key{};
};

// The key from the base64 line of a minisign ".pub" file (surrounding white space
// allowed); nothing when the line is not an Ed25519 minisign key.
std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view base64Line);
