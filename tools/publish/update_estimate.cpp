/*
 * Estimates what a player downloads to go from the previous version of an item to the next.
 * PreviousChunks rebuilds the set of chunk hashes the player already holds, and EstimateUpdate
 * plans a delta of the chunks missing from it. Whenever the delta cannot be worked out, the
 * estimate falls back to one request for the whole payload.
 */
#include "tools/publish/update_estimate.h"

#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "release/chunk_scanner.h"
#include "release/compressed_payload.h"
#include "release/delta_plan.h"
#include "release/file_suffixes.h"
#include "tools/publish/chunk_index_file.h"
#include "tools/publish/chunked_reader.h"

namespace fs = std::filesystem;

namespace {

using ChunkSet = std::unordered_set<ChunkHash, ChunkHashKey>;

// The chunks of the previous version, from its index, or else cut from its
// payload's content as the player's updater would cut the installed file.
std::optional<ChunkSet> PreviousChunks(const fs::path& outputFolder,
                                       const PublishedItem& previous) {
    ChunkSet chunks;
    if (!previous.chunkIndex.empty()) {
        const std::optional<ChunkIndex> index = ReadChunkIndex(outputFolder / previous.chunkIndex);
        // An index that is named but cannot be read ends the attempt; the payload is not scanned
        // instead.
        if (!index) return std::nullopt;
        for (const ChunkEntry& chunk : index->chunks) chunks.insert(chunk.hash);
        return chunks;
    }
    ChunkScanner scanner([&](const ChunkHash& hash, uint64_t, uint32_t) { chunks.insert(hash); });
    // Chunks are cut from the inflated content, so a compressed payload passes through here before
    // it reaches the scanner.
    PayloadInflater inflater([&](const uint8_t* data, size_t size) {
        scanner.Add(data, size);
        return true;
    });
    const bool compressed = IsCompressedTarget(previous.name);
    bool intact = true;
    try {
        ReadInChunks(outputFolder / previous.name, [&](const char* data, size_t length) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(data);
            if (!compressed)
                scanner.Add(bytes, length);
            else
                intact = inflater.Add(bytes, length);
            return intact;
        });
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    // A compressed stream that is corrupt or ends early gives no set at all, rather than the
    // hashes gathered so far.
    if (!intact || (compressed && !inflater.Finish())) return std::nullopt;
    scanner.Finish();
    return chunks;
}

}  // namespace

UpdateCost EstimateUpdate(const fs::path& outputFolder, const PublishedItem* previous,
                          const StagedPayload& next, uint64_t nextIndexSize) {
    const UpdateCost whole{next.size, 1};
    if (!previous || !next.chunks) return whole;
    const std::optional<ChunkSet> held = PreviousChunks(outputFolder, *previous);
    if (!held) return whole;
    const DeltaPlan plan =
        PlanDelta(*next.chunks, [&](const ChunkHash& hash) { return held->contains(hash); });
    // The index is fetched first, then each range: an index of 2,000 bytes and two ranges
    // totalling 50,000 cost 52,000 bytes in 3 requests.
    return {nextIndexSize + plan.FetchedBytes(), 1 + plan.ranges.size()};
}
