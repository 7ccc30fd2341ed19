#pragma once
// A stretch of a body by its offsets, as a "Range: bytes=first-last" request
// asks for it.
#include <cstdint>

struct ByteRange {
    uint64_t first = 0;
    uint64_t length = 0;  // at least 1

    uint64_t Last() const { return first + length - 1; }
    bool operator==(const ByteRange&) const = default;
};
