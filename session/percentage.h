#pragma once
// The share of done in total, in whole percent, truncated and not clamped: more
// bytes than announced take it past 100.
#include <cstdint>
#include <limits>

// total must not be 0. done × 100 needs up to 71 bits, so it is formed in 128; a
// share beyond what 32 bits hold (done far beyond a tiny total) stays at their top,
// which any bar shows as full.
inline uint32_t Percentage(uint64_t done, uint64_t total) {
    __extension__ typedef unsigned __int128 Wide;
    const Wide percent = Wide{done} * 100 / total;
    constexpr uint32_t kTop = std::numeric_limits<uint32_t>::max();
    return percent > kTop ? kTop : static_cast<uint32_t>(percent);
}
