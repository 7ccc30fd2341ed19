// The byte counts an answer's headers announce: every count up to 2^63 - 1 is
// taken whole; anything else is no count at all.
#include "download/byte_count_headers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

// One row of the table: a header's text and what the parser must make of it. An empty length means
// the text is refused, which is not the same as a length of 0: empty text counts as 0, "abc" as
// nothing.
struct LengthCase {
    const char* text;
    std::optional<uint64_t> length;
};

TEST(ParseContentLength, TakesEveryCountUpTo63BitsAndNothingElse) {
    // The rows sit on both sides of the widths where a narrower type would break: 2147483648 is
    // 2^31, 4294967296 is 2^32, and 18446744073709551616 is 2^64, which would wrap to 0 in a
    // uint64_t. Leading zeros do not count towards the limit.
    const LengthCase cases[] = {
        {"", 0},
        {"0", 0},
        {"10", 10},
        {"2147483647", 2147483647u},
        {"2147483648", 2147483648u},
        {"4294967296", 4294967296u},
        {"4831838208", 4831838208u},
        {"009223372036854775807", 9223372036854775807u},
        {"9223372036854775807", 9223372036854775807u},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"+10", std::nullopt},
        {"10abc", std::nullopt},
        {"abc", std::nullopt},
        {"1 0", std::nullopt},
        {"0x10", std::nullopt},
        {"10, 10", std::nullopt},
    };
    for (const LengthCase& c : cases) {
        EXPECT_EQ(ParseContentLength(c.text), c.length) << '"' << c.text << '"';
    }
}

struct RangeCase {
    const char* text;
    std::optional<ContentRange> range;
};

TEST(ParseContentRange, TakesA63BitRangeWithinItsTotal) {
    // Both ends are inclusive, so 0-9 is ten bytes and fits a total of 10 but not of 9. A total of
    // * is accepted and leaves the total empty.
    const RangeCase cases[] = {
        {"bytes 0-9/10", ContentRange{0, 9, 10}},
        {"bytes 5-9/*", ContentRange{5, 9, std::nullopt}},
        {"bytes 4294967296-4831838207/4831838208",
         ContentRange{4294967296u, 4831838207u, 4831838208u}},
        {"bytes 0-9223372036854775806/9223372036854775807",
         ContentRange{0, 9223372036854775806u, 9223372036854775807u}},
        {"bytes 0-9223372036854775807/*", ContentRange{0, 9223372036854775807u, std::nullopt}},
        {"bytes 0-9223372036854775808/*", std::nullopt},
        {"bytes 0-9/9223372036854775808", std::nullopt},
        {"bytes 0-9/10abc", std::nullopt},
        {"bytes 9-5/10", std::nullopt},
        {"bytes 0-9/9", std::nullopt},
        {"bytes -1-9/10", std::nullopt},
        {"bytes +0-9/10", std::nullopt},
        {"bytes 0-9", std::nullopt},
        {"bytes 0/10", std::nullopt},
        {"bytes 0-9/", std::nullopt},
        {"bytes=0-9/10", std::nullopt},
        {"items 0-9/10", std::nullopt},
        {"", std::nullopt},
    };
    for (const RangeCase& c : cases) {
        const std::optional<ContentRange> range = ParseContentRange(c.text);
        // This has to stop the test on a mismatch, since the lines below read c.range, which holds
        // a value only if the parsed range does.
        ASSERT_EQ(range.has_value(), c.range.has_value()) << '"' << c.text << '"';
        if (!range) continue;
        EXPECT_EQ(range->first, c.range->first) << c.text;
        EXPECT_EQ(range->last, c.range->last) << c.text;
        EXPECT_EQ(range->total, c.range->total) << c.text;
    }
}

}  // namespace
