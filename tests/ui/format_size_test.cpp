// The byte counter's text.
#include "ui/format_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct SizeCase {
    uint64_t bytes;
    const char* shown;
};

// Joins the parts of a SizeText, padding hundredths to two digits. For 1035 bytes the parts are 1
// and 1, shown as "1.01KB"; without the padding it would read "1.1KB".
std::string Shown(uint64_t bytes) {
    const SizeText size = FormatSize(bytes);
    return std::to_string(size.whole) + "." + (size.hundredths < 10 ? "0" : "") +
           std::to_string(size.hundredths) + size.unit;
}

TEST(FormatSize, ShowsCountsInTheirUnitWithHundredths) {
    // Hundredths are cut, not rounded: 1048575 / 1024 is 1023.999, shown as 1023.99KB, so a count
    // never appears as the next unit too early. MB is the largest unit, which is why 1099511627776
    // bytes stay at 1048576.00MB.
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
        {4294967296u, "4096.00MB"},
        {4831838208u, "4608.00MB"},
        {1099511627776u, "1048576.00MB"},
        {9223372036854775807u, "8796093022207.99MB"},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(Shown(c.bytes), c.shown) << c.bytes;
    }
}

TEST(FormatByteCounter, JoinsDoneAndTotal) {
    // Each side picks its own unit, so KB and MB can stand in one text.
    EXPECT_EQ(FormatByteCounter(1536, 3221225472u), "1.50KB/3072.00MB");
    EXPECT_EQ(FormatByteCounter(0, 1023), "0.00B/1023.00B");
    EXPECT_EQ(FormatByteCounter(3221225472u, 4831838208u), "3072.00MB/4608.00MB");
    EXPECT_EQ(FormatByteCounter(9223372036854775807u, 9223372036854775807u),
              "8796093022207.99MB/8796093022207.99MB");
}

}  // namespace
