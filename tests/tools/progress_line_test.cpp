/*
 * Pins the exact text an operator sees while publishing: the progress line, byte amounts and
 * durations. ProgressLine is tested as a plain function of counts and elapsed time, so no clock is
 * involved, while ProgressMeter is run against a string stream, once as a terminal and once not.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tools/publish/byte_text.h"
#include "tools/publish/progress_meter.h"

namespace {

using std::chrono::milliseconds;

struct LineCase {
    const char* label;
    ProgressCounts counts;
    milliseconds elapsed;
    std::string expected;
};

TEST(ProgressLine, ShowsFilesBytesRateAndTimeLeft) {
    // The bar has 24 cells, so half way fills 12. With 512 KiB done in 2 s the rate is 256 KiB/s,
    // and the other 512 KiB take 0:02. In the long case 10230 MiB remain at 1 MiB/s, and 10230 s
    // is 2:50:30. A total of zero counts as complete and fills the bar.
    const LineCase cases[] = {
        {"at the start",
         {0, 10, 0, 1 << 20},
         milliseconds(0),
         "writing [........................] 0/10 files, 0 B of 1.0 MiB"},
        {"half way, before the rate settles",
         {5, 10, 512 << 10, 1 << 20},
         milliseconds(500),
         "writing [############............] 5/10 files, 512.0 KiB of 1.0 MiB"},
        {"half way after two seconds",
         {5, 10, 512 << 10, 1 << 20},
         milliseconds(2000),
         "writing [############............] 5/10 files, 512.0 KiB of 1.0 MiB, 256.0 KiB/s, 0:02 "
         "left"},
        {"a long way to go",
         {1, 100, 10ull << 20, 10ull << 30},
         milliseconds(10000),
         "writing [........................] 1/100 files, 10.0 MiB of 10.0 GiB, 1.0 MiB/s, 2:50:30 "
         "left"},
        {"nothing to write",
         {0, 0, 0, 0},
         milliseconds(0),
         "writing [########################] 0/0 files, 0 B of 0 B"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(ProgressLine("writing", c.counts, c.elapsed), c.expected) << c.label;
}

TEST(ProgressMeter, StaysSilentWhenNotOnATerminal) {
    std::ostringstream out;
    {
        // The inner block destroys the meter before the stream is read, so anything written at its
        // end is checked too.
        ProgressMeter meter(out, false, "reading", 1, 10);
        meter.AddBytes(10);
        meter.FileDone();
    }
    EXPECT_EQ(out.str(), "");
}

TEST(ProgressMeter, EndsWithTheFinalCountsOnATerminal) {
    std::ostringstream out;
    {
        ProgressMeter meter(out, true, "reading", 2, 2048);
        meter.AddBytes(2048);
        meter.FileDone();
        meter.FileDone();
    }
    const std::string text = out.str();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // Earlier redraws may stand before the final counts, so the text is searched rather than
    // compared whole.
    EXPECT_NE(text.rfind("2/2 files, 2.0 KiB of 2.0 KiB"), std::string::npos) << text;
}

struct BytesCase {
    uint64_t bytes;
    const char* expected;
};

TEST(BytesText, PicksAUnitAPersonReads) {
    // 1023 is the last amount shown in plain bytes, and 1536 / 1024 gives 1.5. GiB amounts have
    // two decimals at 2 but one at 15.
    const BytesCase cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1536, "1.5 KiB"},
        {20ull << 20, "20.0 MiB"},
        {2ull << 30, "2.00 GiB"},
        {15ull << 30, "15.0 GiB"},
    };
    for (const BytesCase& c : cases) EXPECT_EQ(BytesText(c.bytes), c.expected) << c.bytes;
}

TEST(DurationText, CountsHoursOnlyWhenThereAreAny) {
    // 750 s is 12 * 60 + 30, and 3723 s is 3600 + 2 * 60 + 3; minutes are padded to two digits
    // only after an hour.
    EXPECT_EQ(DurationText(7), "0:07");
    EXPECT_EQ(DurationText(750), "12:30");
    EXPECT_EQ(DurationText(3723), "1:02:03");
}

}  // namespace
