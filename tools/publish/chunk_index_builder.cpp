/*
 * Splits a stream of content into chunks while passing it on, and records each chunk's lengths and
 * hash. Add takes pieces of any size: a chunk may span several calls, its length and hash carried
 * between them. Finish comes once and last, since it moves the index out.
 */
#include "tools/publish/chunk_index_builder.h"

#include <utility>

ChunkIndexBuilder::ChunkIndexBuilder(uint64_t firstChunkOffset,
                                     std::function<void(const char*, size_t)> addContent,
                                     std::function<uint64_t()> endChunk)
    : m_addContent(std::move(addContent)),
      m_endChunk(std::move(endChunk)),
      m_payloadSize(firstChunkOffset) {
    m_index.firstChunkOffset = firstChunkOffset;
}

void ChunkIndexBuilder::Add(const char* data, size_t length) {
    m_contentHashing.Add(reinterpret_cast<const uint8_t*>(data), length);
    m_index.contentLength += length;
    while (length > 0) {
        // The end is counted from data; none means that the chunk runs on into the next piece, so
        // all that is left belongs to it.
        const std::optional<size_t> end =
            m_chunker.FindEnd(reinterpret_cast<const uint8_t*>(data), length);
        const size_t taken = end ? *end : length;
        AddToChunk(data, taken);
        if (end) EndChunk();
        data += taken;
        length -= taken;
    }
}

ChunkIndex ChunkIndexBuilder::Finish() {
    // Content that stopped exactly at a chunk's end leaves nothing open, so no empty chunk is
    // listed.
    if (m_chunkLength > 0) EndChunk();
    // The other thread must have hashed every piece before the digest is taken.
    m_contentHashing.Drain();
    m_index.contentSha256 = m_contentHash.Digest();
    return std::move(m_index);
}

void ChunkIndexBuilder::AddToChunk(const char* data, size_t length) {
    m_addContent(data, length);
    m_chunkHash.Add(reinterpret_cast<const uint8_t*>(data), length);
    m_chunkLength += length;
}

void ChunkIndexBuilder::EndChunk() {
    ChunkEntry chunk;
    chunk.contentLength = static_cast<uint32_t>(m_chunkLength);
    chunk.hash = m_chunkHash.Digest();
    const uint64_t payloadSize = m_endChunk();
    // The payload's growth since the last chunk: from 100 to 160 bytes gives 60.
    chunk.storedLength = static_cast<uint32_t>(payloadSize - m_payloadSize);
    m_payloadSize = payloadSize;
    m_index.chunks.push_back(chunk);
    m_chunkLength = 0;
    m_chunkHash.Reset();
}
