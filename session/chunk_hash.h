#pragma once
// The strong hash that tells chunks apart: BLAKE2b-256 of a chunk's content.
// Twice as fast as libsodium's SHA-256 here (530 against 260 MB/s), which
// counts on every update: the updater hashes every chunk of the installed file
// to find what it has. Any thread; no call blocks.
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
