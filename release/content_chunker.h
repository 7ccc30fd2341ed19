#pragma once
// Cuts content into chunks where the content itself says so, not at fixed
// offsets: a rolling hash over the last 64 bytes picks the cut points, so an
// insertion or a deletion moves only the cuts next to it and every other chunk
// keeps its bytes. The publisher and the updater must cut alike: the constants
// and the hash's table are part of what they share, and changing them makes
// every installed file look new.
//
// Chunks are at least kMinChunk long (but for the content's last), at most
// kMaxChunk, and kAverageChunk on average. One thread at a time; no call blocks.
#include <cstddef>
#include <cstdint>
#include <optional>

class ContentChunker {
public:
    static constexpr size_t kMinChunk = 16 << 10;
    static constexpr size_t kAverageChunk = 64 << 10;
    static constexpr size_t kMaxChunk = 256 << 10;

    // Given the content's next bytes: how many of them complete the chunk under
    // way, when it ends among them, after which the next chunk starts with the
    // byte after; nothing when the chunk goes on past them (all were taken).
    std::optional<size_t> FindEnd(const uint8_t* data, size_t size);

    // Bytes taken into the chunk under way: the length of the content's last
    // chunk once the content has ended.
    size_t PendingLength() const { return m_length; }

private:
    uint64_t m_hash = 0;
    size_t m_length = 0;
};
