/*
 * Hashes a chunk in one pass with a fresh digest.
 */
#include "release/chunk_hash.h"

#include "signing/sha256_digest.h"

ChunkHash ChunkHashOf(const uint8_t* data, size_t size) {
    Sha256Digest hash;
    hash.Add(data, size);
    return hash.Digest();
}
