#include "signing/sha256_digest.h"

Sha256Digest::Sha256Digest() { Reset(); }

void Sha256Digest::Add(const uint8_t* data, size_t size) {
    crypto_hash_sha256_update(&m_state, data, size);
}

void Sha256Digest::Reset() {
    // Safe to repeat and from any thread; libsodium picks its fastest code here.
    if (sodium_init() < 0) return;
    crypto_hash_sha256_init(&m_state);
}

std::string Sha256Digest::Hex() const {
    crypto_hash_sha256_state copy = m_state;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&copy, digest);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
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
