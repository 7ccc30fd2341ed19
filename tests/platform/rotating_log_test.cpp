// A log that several processes append to, turned over at a size.
#include "platform/rotating_log.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/file_holder_process.h"
#include "tests/support/temp_folder.h"

namespace {

std::string Numbered(int number) {
    std::string line = "line " + std::to_string(number);
    return line + std::string(19 - line.size(), '.') + "\n";  // 20 bytes
}

TEST(RotatingLog, TurnsOverPastItsLimitKeepingOneOlderHalf) {
    TempFolder folder;
    const std::string path = folder / "run.log";
    for (int i = 0; i < 11; ++i) {
        ASSERT_FALSE(platform::AppendToRotatingLog(path, Numbered(i), 100));
        // Five lines fill a half; the sixth starts the next.
        EXPECT_LE(ReadFileBytes(path).size(), 100u);
        if (i == 9) {
            EXPECT_EQ(ReadFileBytes(path + ".1"),
                      Numbered(0) + Numbered(1) + Numbered(2) + Numbered(3) + Numbered(4));
            EXPECT_EQ(ReadFileBytes(path),
                      Numbered(5) + Numbered(6) + Numbered(7) + Numbered(8) + Numbered(9));
        }
    }
    EXPECT_EQ(ReadFileBytes(path + ".1"),
              Numbered(5) + Numbered(6) + Numbered(7) + Numbered(8) + Numbered(9));
    EXPECT_EQ(ReadFileBytes(path), Numbered(10));

    // A line longer than the limit stands alone in its half.
    const std::string longLine = std::string(150, 'L') + "\n";
    ASSERT_FALSE(platform::AppendToRotatingLog(path, longLine, 100));
    EXPECT_EQ(ReadFileBytes(path), longLine);
    ASSERT_FALSE(platform::AppendToRotatingLog(path, Numbered(11), 100));
    EXPECT_EQ(ReadFileBytes(path + ".1"), longLine);
    EXPECT_EQ(ReadFileBytes(path), Numbered(11));
}

// Three processes append thousands of lines at once into halves of a few
// kilobytes, turning the log over dozens of times between them: every line
// stays whole, each half within its limit, and each process's lines in order.
TEST(RotatingLog, ProcessesAppendingAtOnceNeverMixTheirLines) {
    TempFolder folder;
    const std::string path = folder / "run.log";
    constexpr uint64_t kLimit = 16 << 10;
    std::vector<std::unique_ptr<ChildProcess>> appenders;
    for (const char* tag : {"a", "b", "c"})
        appenders.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
            VELTRIN_LOG_APPENDER, path, std::to_string(kLimit), "3000", tag}));
    for (auto& appender : appenders) EXPECT_EQ(appender->ReadLine(), "done");

    for (const std::string& half : {path, path + ".1"}) {
        SCOPED_TRACE(half);
        EXPECT_LE(ReadFileBytes(half).size(), kLimit);
        std::map<std::string, int> last;
        for (const std::string& line : LinesOfFile(half)) {
            std::istringstream fields(line);
            std::string tag;
            int number = -1;
            std::string filler;
            fields >> tag >> number >> filler;
            ASSERT_TRUE((tag == "a" || tag == "b" || tag == "c") && number >= 0 &&
                        filler == std::string(40, 'x') && fields.eof())
                << "a torn line: " << line;
            EXPECT_GT(number, last.contains(tag) ? last[tag] : -1) << line;
            last[tag] = number;
        }
        EXPECT_FALSE(last.empty());
    }
}

}  // namespace
