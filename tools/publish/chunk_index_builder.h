#pragma once
// Follows a file's content on its way into its payload: cuts it into chunks,
// hashes each, and has the payload end a chunk's bytes exactly where the chunk
// ends, so that a player can fetch and use any chunk's bytes alone. What it
// learns becomes the payload's chunk index.
#include <cstdint>
#include <functional>

#include "release/chunk_index.h"
#include "release/content_chunker.h"
#include "release/piece_pipeline.h"
#include "signing/sha256_digest.h"

class ChunkIndexBuilder {
public:
    // The content passes on to addContent; endChunk closes the payload's bytes
    // of the chunk so far and gives the payload's size after them.
    // firstChunkOffset is the payload's size before the first chunk's bytes.
    ChunkIndexBuilder(uint64_t firstChunkOffset,
                      std::function<void(const char* data, size_t length)> addContent,
                      std::function<uint64_t()> endChunk);

    void Add(const char* data, size_t length);
    // Closes the last chunk; the index of everything added.
    ChunkIndex Finish();

private:
    void AddToChunk(const char* data, size_t length);
    void EndChunk();

    std::function<void(const char*, size_t)> m_addContent;
    std::function<uint64_t()> m_endChunk;
    ContentChunker m_chunker;
    Sha256Digest m_chunkHash;
    // The content's hash is taken on the pipeline's thread, beside the
    // compression: it would otherwise add a fifth to the publishing time.
    Sha256Digest m_contentHash;
    PiecePipeline m_contentHashing{[this](const std::vector<uint8_t>& piece) {
        m_contentHash.Add(piece.data(), piece.size());
    }};
    uint64_t m_chunkLength = 0;
    uint64_t m_payloadSize;
    ChunkIndex m_index;
};
