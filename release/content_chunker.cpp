#include "release/content_chunker.h"

#include <algorithm>
#include <array>

namespace {

// A fixed table of 256 pseudo-random words (splitmix64 from a fixed seed):
// what makes the cut points a function of the content alone.
constexpr std::array<uint64_t, 256> MakeGearTable() {
    std::array<uint64_t, 256> table{};
    uint64_t state = 0x5645'4c54'5249'4e31;  // "VELTRIN1"
    for (uint64_t& word : table) {
        state += 0x9E37'79B9'7F4A'7C15;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9;
        z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EB;
        word = z ^ (z >> 31);
    }
    return table;
}

constexpr std::array<uint64_t, 256> kGear = MakeGearTable();

// The hash shifts left, so its top bits depend on the most bytes (up to 64).
// Before the average length a cut needs 18 of them zero, after it 14: chunk
// lengths gather around the average instead of spreading out geometrically.
constexpr uint64_t TopBits(int count) { return ~uint64_t{0} << (64 - count); }
constexpr uint64_t kHardMask = TopBits(18);
constexpr uint64_t kEasyMask = TopBits(14);

}  // namespace

std::optional<size_t> ContentChunker::FindEnd(const uint8_t* data, size_t size) {
    size_t i = 0;
    // No cut can fall before the minimum, so those bytes need no hashing.
    if (m_length < kMinChunk) {
        i = std::min(size, kMinChunk - m_length);
        m_length += i;
    }
    uint64_t hash = m_hash;
    for (; i < size; ++i) {
        hash = (hash << 1) + kGear[data[i]];
        ++m_length;
        const uint64_t mask = m_length < kAverageChunk ? kHardMask : kEasyMask;
        if ((hash & mask) == 0 || m_length == kMaxChunk) {
            m_hash = 0;
            m_length = 0;
            return i + 1;
        }
    }
    m_hash = hash;
    return std::nullopt;
}
