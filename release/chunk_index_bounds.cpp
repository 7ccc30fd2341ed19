#include "release/chunk_index_bounds.h"

#include <algorithm>

namespace {

// Deflate makes at most 1032 bytes of each byte of its stream.
constexpr uint64_t kMostInflatedPerByte = 1032;
// A compressed payload's header declares the content's length in 4 bytes.
constexpr uint64_t kLargestDeclarableContent = UINT32_MAX;

uint64_t StoredBytes(const ChunkIndex& index) {
    uint64_t bytes = 0;
    for (const ChunkEntry& chunk : index.chunks) bytes += chunk.storedLength;
    return bytes;
}

bool FitsPlain(const ChunkIndex& index, uint64_t size) {
    return index.firstChunkOffset == 0 && index.contentLength == size &&
           std::all_of(index.chunks.begin(), index.chunks.end(), [](const ChunkEntry& chunk) {
               return chunk.storedLength == chunk.contentLength;
           });
}

// The payload's header declares the content's length, but it lies before the
// first chunk's bytes, where no range reaches, and nothing vouches for it short
// of the whole payload's hash. The index's length stands for it: the publisher
// writes both of one content, and the manifest vouches for the index as for the
// payload. It is held to what a header can declare, and to what the payload's
// bytes that the index covers can inflate to.
bool FitsCompressed(const ChunkIndex& index, uint64_t size) {
    const uint64_t stored = StoredBytes(index);
    return index.firstChunkOffset <= size && stored <= size - index.firstChunkOffset &&
           index.contentLength <= kLargestDeclarableContent &&
           index.contentLength <= kMostInflatedPerByte * stored;
}

}  // namespace

bool IndexFitsPayload(const ChunkIndex& index, const IndexedPayload& payload) {
    return payload.compressed ? FitsCompressed(index, payload.size)
                              : FitsPlain(index, payload.size);
}
