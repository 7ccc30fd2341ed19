#pragma once
// How much of its body a transfer holds for its reader before it pauses, and
// how much libcurl reads for it at once. Any thread; plain data.
#include <cstddef>

namespace http {

struct TransferPolicy {
    size_t bodyBuffer = 0;
    long receiveChunk = 0;
};

}  // namespace http
