#pragma once
// Byte counts and durations as a person reads them.
#include <cstdint>
#include <string>

// "512 B", "1.5 KiB", "20.0 MiB", "2.00 GiB".
std::string BytesText(uint64_t bytes);

// "0:07", "12:30", "1:02:03".
std::string DurationText(uint64_t seconds);
