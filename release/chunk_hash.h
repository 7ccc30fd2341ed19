#pragma once
// The strong hash that tells chunks apart: SHA-256 of a chunk's content. Its
// speed counts on every update, as the updater hashes every chunk of the
// installed file to find what it has: on the processor's SHA instructions it is
// more than twice as fast as BLAKE2b-256 (1.2 GB/s against 530 MB/s here), and
// BLAKE2b was twice as fast as SHA-256 without them. Any thread; no call blocks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

using ChunkHash = std::array<uint8_t, 32>;

ChunkHash ChunkHashOf(const uint8_t* data, size_t size);

// For unordered containers: the hash's first bytes are already evenly spread.
struct ChunkHashKey {
    size_t operator()(const ChunkHash& hash) const {
        size_t key = 0;
        for (size_t i = 0; i < sizeof key; ++i) key = key << 8 | hash[i];
        return key;
    }
};
