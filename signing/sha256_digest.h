#pragma once
// SHA-256 over data that arrives in pieces, written as the 64 lowercase hex
// digits a manifest carries. One thread at a time; no call blocks.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Sha256Digest {
public:
    Sha256Digest();

    void Add(const uint8_t* data, size_t size);
    // Starts over, as if nothing had been added.
    void Reset();
    // The digest of everything added since the start; the object may go on.
    std::array<uint8_t, 32> Digest() const;
    // The same as 64 lowercase hex digits.
    std::string Hex() const;

private:
    crypto_hash_sha256_state m_state;
};

std::string Sha256Hex(const uint8_t* data, size_t size);

// Whether text is a digest as a manifest must write it: 64 lowercase hex digits.
bool IsSha256Hex(std::string_view text);
