// The byte counter's text.
#include "ui/format_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct SizeCase {
    uint32_t bytes;
    const char* shown;
};

std::string Shown(uint32_t bytes) {
    const SizeText size = FormatSize(bytes);
    return std::to_string(size.whole) + "." + (size.hundredths < 10 ? "0" : "") +
           std::to_string(size.hundredths) + size.unit;
}

TEST(FormatSize, ShowsCountsInTheirUnitWithHundredths) {
    const SizeCase cases[] = {
        {0, "0.00B"},
        {1023, "1023.00B"},
        {1024, "1.00KB"},
        {1536, "1.50KB"},
        {1035, "1.01KB"},
        {1048575, "1023.99KB"},
        {1048576, "1.00MB"},
        {1572864, "1.50MB"},
        {3221225472u, "3072.00MB"},
        {4294967295u, "4095.99MB"},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(Shown(c.bytes), c.shown) << c.bytes;
    }
}

TEST(FormatByteCounter, JoinsDoneAndTotal) {
    EXPECT_EQ(FormatByteCounter(1536, 3221225472u), "1.50KB/3072.00MB");
    EXPECT_EQ(FormatByteCounter(0, 1023), "0.00B/1023.00B");
}

}  // namespace
