/*
 * Cuts a byte stream into chunks and hashes each as it passes, without buffering its bytes. A
 * chunk may span several Add calls, its hash state and start offset carrying over between them, so
 * Finish must follow the last call to report the tail.
 */
#include "session/chunk_scanner.h"

#include <utility>

ChunkScanner::ChunkScanner(Receiver receiver) : m_receiver(std::move(receiver)) {
    crypto_generichash_init(&m_hash, nullptr, 0, sizeof(ChunkHash));
}

void ChunkScanner::Add(const uint8_t* data, size_t size) {
    while (size > 0) {
        const std::optional<size_t> end = m_chunker.FindEnd(data, size);
        // Without a boundary the whole piece belongs to the chunk still open.
        const size_t taken = end ? *end : size;
        crypto_generichash_update(&m_hash, data, taken);
        m_offset += taken;
        if (end) EndChunk();
        data += taken;
        size -= taken;
    }
}

void ChunkScanner::Finish() {
    // An empty stream, or one that ended exactly on a boundary, has no tail to report.
    if (m_offset > m_chunkStart) EndChunk();
}

void ChunkScanner::EndChunk() {
    ChunkHash hash;
    crypto_generichash_final(&m_hash, hash.data(), hash.size());
    m_receiver(hash, m_chunkStart, static_cast<uint32_t>(m_offset - m_chunkStart));
    m_chunkStart = m_offset;
    // The final call used up the state; the next chunk needs a fresh one.
    crypto_generichash_init(&m_hash, nullptr, 0, sizeof(ChunkHash));
}
