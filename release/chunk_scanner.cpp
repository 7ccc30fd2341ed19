/*
 * Runs each piece through the chunker and a running hash, reporting a chunk wherever the chunker
 * finds an end, so a chunk may span several pieces.
 */
#include "release/chunk_scanner.h"

#include <utility>

ChunkScanner::ChunkScanner(Receiver receiver) : m_receiver(std::move(receiver)) {}

void ChunkScanner::Add(const uint8_t* data, size_t size) {
    while (size > 0) {
        const std::optional<size_t> end = m_chunker.FindEnd(data, size);
        const size_t taken = end ? *end : size;
        m_hash.Add(data, taken);
        m_offset += taken;
        if (end) EndChunk();
        data += taken;
        size -= taken;
    }
}

void ChunkScanner::Finish() {
    // Empty content, or content that stopped exactly at a chunk's end, leaves nothing to report.
    if (m_offset > m_chunkStart) EndChunk();
}

void ChunkScanner::EndChunk() {
    m_receiver(m_hash.Digest(), m_chunkStart, static_cast<uint32_t>(m_offset - m_chunkStart));
    m_chunkStart = m_offset;
    m_hash.Reset();
}
