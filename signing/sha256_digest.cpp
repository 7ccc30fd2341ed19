/*
 * Hashes a stream with libsodium and, where the processor allows it, hands the whole 64-byte
 * blocks in the middle to the faster routine. Both work on the same libsodium state, so its bit
 * count and partial block must stay in step with the data.
 */
#include "signing/sha256_digest.h"

#include <algorithm>

#include "signing/sha256_blocks.h"

Sha256Digest::Sha256Digest() { Reset(); }

void Sha256Digest::Add(const uint8_t* data, size_t size) {
    if (!HaveShaInstructions()) {
        crypto_hash_sha256_update(&m_state, data, size);
        return;
    }
    // libsodium keeps the partial block at either end; the whole blocks between
    // go to the processor's SHA instructions, on the same state.
    const size_t buffered = (m_state.count >> 3) & 63;
    // Example: after 70 bytes, 6 are buffered. Adding 200 first fills 58, then hashes two blocks
    // of 64 directly and leaves 14 to libsodium.
    if (buffered != 0) {
        const size_t fill = std::min(size, 64 - buffered);
        crypto_hash_sha256_update(&m_state, data, fill);
        data += fill;
        size -= fill;
    }
    if (const size_t blocks = size / 64; blocks > 0) {
        HashBlocksWithShaInstructions(m_state.state, data, blocks);
        // The count is in bits, 512 to a block; the routine above does not touch it, and the final
        // padding depends on it.
        m_state.count += static_cast<uint64_t>(blocks) * 512;
        data += blocks * 64;
        size -= blocks * 64;
    }
    if (size > 0) crypto_hash_sha256_update(&m_state, data, size);
}

void Sha256Digest::Reset() {
    // Safe to repeat and from any thread; libsodium picks its fastest code here.
    if (sodium_init() < 0) return;
    crypto_hash_sha256_init(&m_state);
}

std::array<uint8_t, 32> Sha256Digest::Digest() const {
    static_assert(crypto_hash_sha256_BYTES == 32);
    // Finishing alters the state, so a copy is finished and more data can still be added.
    crypto_hash_sha256_state copy = m_state;
    std::array<uint8_t, 32> digest;
    crypto_hash_sha256_final(&copy, digest.data());
    return digest;
}

std::string Sha256Digest::Hex() const {
    const std::array<uint8_t, 32> digest = Digest();
    char hex[digest.size() * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest.data(), digest.size());
    return hex;
}

std::string Sha256Hex(const uint8_t* data, size_t size) {
    Sha256Digest digest;
    digest.Add(data, size);
    return digest.Hex();
}

bool IsSha256Hex(std::string_view text) {
    if (text.size() != crypto_hash_sha256_BYTES * 2) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
