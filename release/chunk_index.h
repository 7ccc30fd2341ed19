#pragma once
// The chunk index the publisher puts beside a large file's payload: the
// content's length and SHA-256, where the first chunk's bytes start in the
// payload, and per chunk, in order, its content length, the length of its
// bytes in the payload (compressed, or the same for a plain payload) and its
// hash. A chunk's bytes follow the previous chunk's without a gap.
//
// On the wire, little-endian: "VCIX", version 1 (4 bytes), content length (8),
// content SHA-256 (32), first chunk's offset (8), chunk count (4), 40 bytes per
// chunk (4 + 4 + 32), then the SHA-256 of everything before it (32): 40 bytes
// per 64 KiB on average, 0.06 % of the content.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "release/chunk_hash.h"

// The manifest item's attributes that name its payload's index, relative to the
// server's file base like the item's own name, and give the index's SHA-256,
// through which a signed manifest vouches for it. Updaters that know neither
// pass them over.
inline constexpr char kChunkIndexAttribute[] = "chunkindex";
inline constexpr char kChunkIndexSha256Attribute[] = "chunkindexsha256";

struct ChunkEntry {
    uint32_t contentLength = 0;
    uint32_t storedLength = 0;  // of its bytes in the payload
    ChunkHash hash{};
    bool operator==(const ChunkEntry&) const = default;
};

struct ChunkIndex {
    uint64_t contentLength = 0;
    std::array<uint8_t, 32> contentSha256{};
    uint64_t firstChunkOffset = 0;  // in the payload
    std::vector<ChunkEntry> chunks;
    bool operator==(const ChunkIndex&) const = default;
};

std::string EncodeChunkIndex(const ChunkIndex& index);

// Nothing for bytes that are not a whole, undamaged index of this version, whose
// chunks do not add up to the content's length, or whose chunks' bytes would end
// past the largest body there can be (2^63 - 1).
std::optional<ChunkIndex> DecodeChunkIndex(const uint8_t* data, size_t size);
