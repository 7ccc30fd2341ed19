/*
 * Hashes a whole chunk in one unkeyed call, matching what ChunkScanner computes piecemeal.
 */
#include "session/chunk_hash.h"

#include <sodium.h>

ChunkHash ChunkHashOf(const uint8_t* data, size_t size) {
    ChunkHash hash;
    crypto_generichash(hash.data(), hash.size(), data, size, nullptr, 0);
    return hash;
}
