#pragma once
// What the content of a large download kept by an earlier run holds, read back
// before a download goes on from it: the first bytes of a plain body, or the
// chunks of a chunked one that stand in place. Nothing here trusts the content
// beyond what it checks. Runs on the download's worker; blocks while it reads.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "release/chunk_index.h"
#include "release/delta_assembly.h"
#include "release/held_chunks.h"
#include "signing/sha256_digest.h"

struct KeptBytes {
    // Of the first length bytes of the content.
    Sha256Digest digest;
    // Its first bytes, at most as many as were asked for.
    std::string start;
};

// The first length bytes of the file at path, hashed; nothing when it holds
// fewer or cannot be read.
std::optional<KeptBytes> ReadKeptBytes(const std::string& path, uint64_t length, size_t startSize);

// The chunks of index that the file at path holds where the content has them,
// from the first on, within its first length bytes, each checked against its
// hash: where assembling the content goes on from. Each such chunk joins held
// as a chunk of file number fileNumber. Reads no further once stopped returns
// true.
AssemblyStart ChunksInPlace(const std::string& path, uint64_t length, const ChunkIndex& index,
                            HeldChunks& held, uint32_t fileNumber,
                            const std::function<bool()>& stopped);

// Up to size first bytes of the file at path; fewer when it holds fewer.
std::string FirstBytesOf(const std::string& path, size_t size);
