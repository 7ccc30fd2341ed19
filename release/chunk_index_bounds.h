#pragma once
// Whether a chunk index may stand in for the payload its manifest item names.
// The content made from an index is whatever the index says, and an index may
// name a chunk the player holds as often as it likes: its own checks hold for an
// index of a few megabytes that would write hundreds of gigabytes, none of which
// any hash can refuse before the content's end. So an index may make no more
// than its payload could make itself.
#include <cstdint>

#include "release/chunk_index.h"

// What the manifest item tells of its payload.
struct IndexedPayload {
    bool compressed = false;  // a ".zlib" payload
    uint64_t size = 0;        // the item's size; 0 when it gives none
};

// A plain payload is its content: the index must cover it exactly. A compressed
// one's chunks must lie within its size, and its content be no longer than its
// header can declare and its chunks' bytes can inflate to. An item without its
// size leaves room for no chunk, and takes its payload whole.
bool IndexFitsPayload(const ChunkIndex& index, const IndexedPayload& payload);
