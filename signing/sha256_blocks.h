#pragma once
// SHA-256's block function on the processor's SHA instructions, where it has
// them: several times faster than the portable code, which matters for files of
// gigabytes hashed as they install.
#include <cstddef>
#include <cstdint>

// Any thread. Whether this processor runs HashBlocksWithShaInstructions.
bool HaveShaInstructions();

// Any thread; only where HaveShaInstructions. Runs the block function over
// `blocks` whole 64-byte blocks of data, updating the eight words of state
// (H0 to H7, native order) in place.
void HashBlocksWithShaInstructions(uint32_t (&state)[8], const uint8_t* data, size_t blocks);
