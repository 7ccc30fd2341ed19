/*
 * Turns byte counts and second counts into short text, each function on its own and without shared
 * state.
 */
#include "tools/publish/byte_text.h"

#include <array>
#include <cstdio>

std::string BytesText(uint64_t bytes) {
    static const std::array<const char*, 4> kUnits = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    // Stops at the last unit, so a huge count prints as many TiB instead of running past the
    // table.
    while (value >= 1024 && unit + 1 < kUnits.size()) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Only GiB and TiB below ten get two decimals: 1610612736 bytes leave the loop as 1.5 with
    // unit 2 and print "1.50 GiB".
    std::snprintf(text, sizeof text, value < 10 && unit >= 2 ? "%.2f %s" : "%.1f %s", value,
                  kUnits[unit]);
    return text;
}

std::string DurationText(uint64_t seconds) {
    char text[32];
    // 3723 seconds give 1, 62 % 60 = 2 and 3, hence "1:02:03".
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu",
                      static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    return text;
}
