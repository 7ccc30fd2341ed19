#pragma once
// Cuts content that arrives in pieces into its chunks and hashes each, as the
// publisher did: how an installed file shows which chunks it already holds.
// One thread at a time; no call blocks beyond the receiver.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "release/chunk_hash.h"
#include "release/content_chunker.h"
#include "signing/sha256_digest.h"

class ChunkScanner {
public:
    // Hears of every chunk in order: its hash, its offset in the content, its length.
    using Receiver = std::function<void(const ChunkHash& hash, uint64_t offset, uint32_t length)>;

    explicit ChunkScanner(Receiver receiver);

    void Add(const uint8_t* data, size_t size);
    // The content has ended: its last chunk goes out.
    void Finish();

private:
    void EndChunk();

    Receiver m_receiver;
    ContentChunker m_chunker;
    Sha256Digest m_hash;
    uint64_t m_chunkStart = 0;
    uint64_t m_offset = 0;
};
