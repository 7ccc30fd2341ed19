/*
 * Walks the index once in content order, adding up stored lengths to place each chunk in the
 * payload, so the ranges come out ascending without a sort.
 */
#include "release/delta_plan.h"

uint64_t DeltaPlan::FetchedBytes() const {
    uint64_t bytes = 0;
    for (const ByteRange& range : ranges) bytes += range.length;
    return bytes;
}

DeltaPlan PlanDelta(const ChunkIndex& index, const std::function<bool(const ChunkHash&)>& have) {
    DeltaPlan plan;
    plan.fetched.resize(index.chunks.size());
    // The chunk that ends the last range, to fill the gap back to it when joined.
    size_t lastFetched = 0;
    uint64_t offset = index.firstChunkOffset;
    for (size_t i = 0; i < index.chunks.size(); ++i) {
        const ChunkEntry& chunk = index.chunks[i];
        const uint64_t start = offset;
        offset += chunk.storedLength;
        if (have(chunk.hash)) continue;
        plan.fetched[i] = true;
        // Missing neighbours have a gap of 0 and so join; 65535 held bytes between them still
        // join, 65536 start a new range.
        if (!plan.ranges.empty() &&
            start - (plan.ranges.back().first + plan.ranges.back().length) < DeltaPlan::kJoinGap) {
            // The longer range brings these held chunks too. DeltaAssembly deals out the fetched
            // bytes by these marks, so an unmarked one would shift every chunk after it.
            for (size_t gap = lastFetched + 1; gap < i; ++gap) plan.fetched[gap] = true;
            plan.ranges.back().length = offset - plan.ranges.back().first;
        } else {
            plan.ranges.push_back({start, chunk.storedLength});
        }
        lastFetched = i;
    }
    return plan;
}
