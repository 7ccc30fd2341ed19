#pragma once
// The chunks an installed file holds, found by cutting it as the publisher cuts
// content: where each lies in the file, by its hash. A new content may be made
// from the chunks of more than one file: each chunk names the file it lies in.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "release/chunk_hash.h"

struct HeldChunk {
    uint64_t offset = 0;
    uint32_t length = 0;
    // Which of the files the chunks were found in holds it: 0 for the first.
    uint32_t file = 0;
};

using HeldChunks = std::unordered_map<ChunkHash, HeldChunk, ChunkHashKey>;

// Reads the whole file at path (UTF-8); nothing when it cannot be read, or once
// stopped returns true. Blocks for as long as the reading takes.
std::optional<HeldChunks> ChunksOfInstalledFile(const std::string& path,
                                                const std::function<bool()>& stopped);
