// The real program's log for support: a second updater started on a folder
// another one holds leaves, and both append to the log as it turns over, every
// line whole.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/installation.h"

namespace {

using namespace std::chrono_literals;

// "2024-05-24T09:12:01.123Z [4242] event ...": the process id, or nothing for
// a line of another form.
std::optional<std::string> ProcessOf(const std::string& line) {
    if (line.size() < 28 || line[4] != '-' || line[10] != 'T' || line[23] != 'Z' ||
        line.compare(24, 2, " [") != 0)
        return std::nullopt;
    const size_t end = line.find("] ", 26);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(26, end - 26);
}

TEST(SupportLogRun, TwoUpdatersOnOneFolderDoNotTearTheLog) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display to show the window on";
    Installation installation;
    installation.AddLobby();
    installation.Publish({{"a.txt", {"a", "1"}}, {"stalled.dat", {std::string(20000, 's'), "1"}}});
    testsupport::CannedReply stalled{.body = std::string(20000, 's')};
    stalled.stallAfter = 100;
    installation.server.Route("/download/Quilloupdate/stalled.dat", {stalled});
    // A log a few lines short of turning over.
    const std::string filler =
        "2024-05-24T09:12:01.123Z [1] filler text=" + std::string(60, 'x') + "\n";
    std::string log;
    while (log.size() + filler.size() < (1 << 20) - 300) log += filler;
    WriteFileBytes(installation.ProgramFile("veltrin.log"), log);

    UpdaterProcess first(installation);
    ASSERT_TRUE(installation.server.WaitForRequests(3, 30s)) << "the first updater did not start";
    {
        UpdaterProcess second(installation);
        EXPECT_TRUE(second.WaitForExit(30s)) << "the second updater did not leave";
    }
    first.Kill();
    ASSERT_TRUE(first.WaitForExit(10s));

    std::set<std::string> processes;
    bool secondLeft = false;
    for (const char* half : {"veltrin.log", "veltrin.log.1"}) {
        const std::string path = installation.ProgramFile(half);
        EXPECT_LE(ReadFileBytes(path).size(), 1u << 20) << half;
        for (const std::string& line : LinesOfFile(path)) {
            const std::optional<std::string> process = ProcessOf(line);
            ASSERT_TRUE(process) << "a torn line in " << half << ": " << line;
            processes.insert(*process);
            secondLeft |=
                line.find(" end outcome=\"another updater holds the folder\"") != std::string::npos;
        }
    }
    EXPECT_TRUE(secondLeft);
    EXPECT_EQ(processes.size(), 3u) << "the filler's, the first updater's and the second's";
    EXPECT_TRUE(PathExists(installation.ProgramFile("veltrin.log.1"))) << "it never turned over";
}

}  // namespace
