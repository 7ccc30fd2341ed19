#include "ui/format_size.h"

#include <cstdio>

#include "resources/strings.h"

SizeText FormatSize(uint64_t bytes) {
    uint64_t value = bytes;
    uint32_t rest = 0;
    int unit = 0;
    while (value >= 1024 && unit < 2) {
        rest = static_cast<uint32_t>(value % 1024);
        value /= 1024;
        ++unit;
    }
    // The remainder of the last division shown as hundredths of the unit, so that
    // 1536 bytes read 1.50KB.
    return SizeText{value, rest * 100 / 1024, kSizeUnits[unit]};
}

std::string FormatByteCounter(uint64_t bytesDone, uint64_t bytesTotal) {
    const SizeText done = FormatSize(bytesDone);
    const SizeText total = FormatSize(bytesTotal);
    char text[128];
    // Wide enough for every whole part: "long" has only 32 bits on Windows.
    std::snprintf(text, sizeof text, "%llu.%02u%s/%llu.%02u%s",
                  static_cast<unsigned long long>(done.whole), done.hundredths, done.unit,
                  static_cast<unsigned long long>(total.whole), total.hundredths, total.unit);
    return text;
}
