#include "tools/publish/chunk_index_builder.h"

#include <utility>

ChunkIndexBuilder::ChunkIndexBuilder(uint64_t firstChunkOffset,
                                     std::function<void(const char*, size_t)> addContent,
                                     std::function<uint64_t()> endChunk)
    : m_addContent(std::move(addContent)),
      m_endChunk(std::move(endChunk)),
      m_payloadSize(firstChunkOffset) {
    m_index.firstChunkOffset = firstChunkOffset;
    crypto_generichash_init(&m_chunkHash, nullptr, 0, sizeof(ChunkHash));
}

void ChunkIndexBuilder::Add(const char* data, size_t length) {
    m_contentHashing.Add(reinterpret_cast<const uint8_t*>(data), length);
    m_index.contentLength += length;
    while (length > 0) {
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
    if (m_chunkLength > 0) EndChunk();
    m_contentHashing.Drain();
    const std::string hex = m_contentHash.Hex();
    sodium_hex2bin(m_index.contentSha256.data(), m_index.contentSha256.size(), hex.data(),
                   hex.size(), nullptr, nullptr, nullptr);
    return std::move(m_index);
}

void ChunkIndexBuilder::AddToChunk(const char* data, size_t length) {
    m_addContent(data, length);
    crypto_generichash_update(&m_chunkHash, reinterpret_cast<const uint8_t*>(data), length);
    m_chunkLength += length;
}

void ChunkIndexBuilder::EndChunk() {
    ChunkEntry chunk;
    chunk.contentLength = static_cast<uint32_t>(m_chunkLength);
    crypto_generichash_final(&m_chunkHash, chunk.hash.data(), chunk.hash.size());
    const uint64_t payloadSize = m_endChunk();
    chunk.storedLength = static_cast<uint32_t>(payloadSize - m_payloadSize);
    m_payloadSize = payloadSize;
    m_index.chunks.push_back(chunk);
    m_chunkLength = 0;
    crypto_generichash_init(&m_chunkHash, nullptr, 0, sizeof(ChunkHash));
}
