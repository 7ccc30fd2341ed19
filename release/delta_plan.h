#pragma once
// Which chunks of a new content an update fetches, and in which requests: the
// chunks the player lacks, as ranges of the payload, neighbouring runs joined
// into one range when the bytes between them are fewer than kJoinGap. A request
// costs a round trip; a few tens of kilobytes more on the way cost less.
#include <cstdint>
#include <functional>
#include <vector>

#include "http/byte_range.h"
#include "release/chunk_index.h"

struct DeltaPlan {
    static constexpr uint64_t kJoinGap = 64 << 10;

    // Per chunk of the index: whether its bytes come from the server (the chunks
    // a join covers included) rather than from the installed file.
    std::vector<bool> fetched;
    // Of the payload, ascending and apart.
    std::vector<ByteRange> ranges;

    uint64_t FetchedBytes() const;
};

// have tells whether the player holds a chunk of that hash.
DeltaPlan PlanDelta(const ChunkIndex& index, const std::function<bool(const ChunkHash&)>& have);
