#include "release/chunk_index.h"

#include <sodium.h>

#include <cstring>
#include <limits>
#include <string_view>

#include "release/content_chunker.h"

namespace {

constexpr std::string_view kMagic = "VCIX";
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 4 + 4 + 8 + 32 + 8 + 4;
constexpr size_t kEntrySize = 4 + 4 + 32;
constexpr size_t kChecksumSize = crypto_hash_sha256_BYTES;
// A body's length travels as a signed 64-bit count.
constexpr uint64_t kLargestBody = std::numeric_limits<int64_t>::max();

void PutLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

uint64_t GetLittleEndian(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | in[i];
    return value;
}

template <size_t N>
void PutBytes(std::string& out, const std::array<uint8_t, N>& bytes) {
    out.append(reinterpret_cast<const char*>(bytes.data()), N);
}

template <size_t N>
void GetBytes(const uint8_t* in, std::array<uint8_t, N>& bytes) {
    std::memcpy(bytes.data(), in, N);
}

}  // namespace

std::string EncodeChunkIndex(const ChunkIndex& index) {
    std::string out(kMagic);
    out.reserve(kHeaderSize + index.chunks.size() * kEntrySize + kChecksumSize);
    PutLittleEndian(out, kVersion, 4);
    PutLittleEndian(out, index.contentLength, 8);
    PutBytes(out, index.contentSha256);
    PutLittleEndian(out, index.firstChunkOffset, 8);
    PutLittleEndian(out, index.chunks.size(), 4);
    for (const ChunkEntry& chunk : index.chunks) {
        PutLittleEndian(out, chunk.contentLength, 4);
        PutLittleEndian(out, chunk.storedLength, 4);
        PutBytes(out, chunk.hash);
    }
    std::array<uint8_t, kChecksumSize> checksum;
    crypto_hash_sha256(checksum.data(), reinterpret_cast<const uint8_t*>(out.data()), out.size());
    PutBytes(out, checksum);
    return out;
}

std::optional<ChunkIndex> DecodeChunkIndex(const uint8_t* data, size_t size) {
    if (size < kHeaderSize + kChecksumSize ||
        std::memcmp(data, kMagic.data(), kMagic.size()) != 0 ||
        GetLittleEndian(data + 4, 4) != kVersion)
        return std::nullopt;
    const uint64_t count = GetLittleEndian(data + kHeaderSize - 4, 4);
    if (size != kHeaderSize + count * kEntrySize + kChecksumSize) return std::nullopt;
    std::array<uint8_t, kChecksumSize> checksum;
    crypto_hash_sha256(checksum.data(), data, size - kChecksumSize);
    if (std::memcmp(checksum.data(), data + size - kChecksumSize, kChecksumSize) != 0)
        return std::nullopt;

    ChunkIndex index;
    index.contentLength = GetLittleEndian(data + 8, 8);
    GetBytes(data + 16, index.contentSha256);
    index.firstChunkOffset = GetLittleEndian(data + 48, 8);
    index.chunks.resize(count);
    uint64_t contentSum = 0;
    uint64_t storedSum = 0;
    const uint8_t* entry = data + kHeaderSize;
    for (ChunkEntry& chunk : index.chunks) {
        chunk.contentLength = static_cast<uint32_t>(GetLittleEndian(entry, 4));
        chunk.storedLength = static_cast<uint32_t>(GetLittleEndian(entry + 4, 4));
        GetBytes(entry + 8, chunk.hash);
        entry += kEntrySize;
        // No honest chunker made it: the chunks' buffers are sized by these.
        if (chunk.contentLength == 0 || chunk.contentLength > ContentChunker::kMaxChunk ||
            chunk.storedLength == 0 || chunk.storedLength > 2 * ContentChunker::kMaxChunk)
            return std::nullopt;
        contentSum += chunk.contentLength;
        storedSum += chunk.storedLength;
    }
    if (contentSum != index.contentLength) return std::nullopt;
    // The chunks' bytes must end within the largest body a server can announce.
    // Past it, and above all for a first offset near 2^64 that wraps the chunks'
    // offsets, the plan would ask for ranges that end before they start or that
    // no answer can match: the worker refuses such answers, but only after
    // asking, and a wrapped plan is no plan of this payload at all.
    if (index.firstChunkOffset > kLargestBody - storedSum) return std::nullopt;
    return index;
}
