#pragma once
// Reading the ELF images the process has mapped, from memory, at crash time.
// Async-signal-safe: every byte is checked to lie in a readable mapping first.
#include <cstddef>
#include <cstdint>

#include "crash/linux/process_maps.h"

namespace crash {

inline constexpr std::size_t kMaxBuildId = 64;

// Whether an ELF image starts at address.
bool StartsWithElfMagic(const ProcessMaps& maps, uint64_t address);

// The GNU build id of the ELF image mapped at base, copied to out (kMaxBuildId
// bytes of room); its length, 0 when there is none.
std::size_t ReadElfBuildId(const ProcessMaps& maps, uint64_t base, unsigned char* out);

}  // namespace crash
