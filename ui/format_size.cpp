#include "ui/format_size.h"

#include <cstdio>

SizeText FormatSize(uint32_t bytes) {
    static const char* const kUnits[] = {"B", "KB", "MB"};
    uint32_t value = bytes;
    uint32_t rest = 0;
    int unit = 0;
    while (value >= 1024 && unit < 2) {
        rest = value % 1024;
        value /= 1024;
        ++unit;
    }
    // The remainder of the last division shown as hundredths of the unit, so that
    // 1536 bytes read 1.50KB.
    return SizeText{value, rest * 100 / 1024, kUnits[unit]};
}

std::string FormatByteCounter(uint32_t bytesDone, uint32_t bytesTotal) {
    const SizeText done = FormatSize(bytesDone);
    const SizeText total = FormatSize(bytesTotal);
    char text[128];
    std::snprintf(text, sizeof text, "%ld.%02ld%s/%ld.%02ld%s", static_cast<long>(done.whole),
                  static_cast<long>(done.hundredths), done.unit, static_cast<long>(total.whole),
                  static_cast<long>(total.hundredths), total.unit);
    return text;
}
