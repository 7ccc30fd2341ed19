// What keeps a player's folder whole beyond a single run of the real program:
// one updater at a time, and names on the disk before the ledger names them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/installation.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kRunBound = 60s;

// The temporary files beside the target at path that a run is writing.
std::vector<std::string> TemporaryFilesOf(const std::string& path) {
    const std::filesystem::path target(path);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
        const std::string name = entry.path().filename();
        if (name.starts_with(target.filename().string() + ".") && name.ends_with(".del"))
            found.push_back(entry.path());
    }
    return found;
}

class FolderIntegrity : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display to show the window on";
        installation.AddLobby();
    }

    Installation installation;
};

// A second updater started while the first one downloads into the same folder
// leaves without sweeping the first one's temporary file, fetching anything or
// starting the lobby; once the first is gone, a run completes the installation.
TEST_F(FolderIntegrity, ASecondUpdaterLeavesTheFolderToTheFirst) {
    const std::string content(300000, 'b');
    installation.Publish({{"big.dat", {content, "1"}}, {"small.dat", {"s", "1"}}});
    testsupport::CannedReply stalled{.body = content, .stallAfter = 100000};
    installation.server.Route("/download/Quilloupdate/big.dat",
                              {stalled, testsupport::CannedReply{.body = content}});

    UpdaterProcess first(installation);
    const auto deadline = std::chrono::steady_clock::now() + kRunBound;
    const std::string big = installation.ProgramFile("big.dat");
    while (TemporaryFilesOf(big).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    const std::vector<std::string> firstsTemporary = TemporaryFilesOf(big);
    ASSERT_EQ(firstsTemporary.size(), 1u) << "the first updater never began the stalled file";
    const size_t requestsBefore = installation.server.Requests().size();

    UpdaterProcess second(installation);
    ASSERT_TRUE(second.WaitForExit(kRunBound)) << "the second updater waited for ever";

    EXPECT_EQ(second.ExitStatus(), 0);
    EXPECT_EQ(installation.server.Requests().size(), requestsBefore) << "the second one fetched";
    EXPECT_EQ(TemporaryFilesOf(big), firstsTemporary);
    EXPECT_FALSE(installation.LobbyArguments());

    first.Kill();
    UpdaterProcess third(installation);
    EXPECT_TRUE(third.WaitForExit(kRunBound));
    EXPECT_TRUE(installation.WaitForLobbyArguments(kRunBound));
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("big.dat")), content);
    EXPECT_TRUE(TemporaryFilesOf(big).empty());
}

// A file's content must be on the disk before its name: a power cut would
// otherwise leave the new name over an empty file. The content is written out,
// and its file system flushed, before the rename. A rename is durable only once
// its folder reaches the disk, and a new folder only once its parent does: a
// flush of the file system that holds them must come after the file's rename
// and before the ledger's next rename, which names the file.
TEST_F(FolderIntegrity, FoldersAreFlushedBeforeTheLedgerNamesTheirFiles) {
    installation.Publish({{"data/maps/deep.dat", {"deep", "1"}}});
    const std::string trace = installation.ProgramFile("../syscalls.log");
    UpdaterProcess updater(installation,
                           {"strace", "-f", "-y", "-qq", "-o", trace, "-e",
                            "trace=rename,renameat,renameat2,fsync,fdatasync,syncfs,sync_file_range"});
    ASSERT_TRUE(updater.WaitForExit(kRunBound));
    ASSERT_TRUE(installation.WaitForLobbyArguments(kRunBound));

    std::vector<std::string> lines;
    std::ifstream log(trace);
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    // The first successful call at or after from whose line holds every part.
    auto firstCall = [&](size_t from, std::vector<std::string> parts) -> std::optional<size_t> {
        parts.push_back(" = 0");
        for (size_t i = from; i < lines.size(); ++i) {
            bool all = true;
            for (const std::string& part : parts)
                all = all && lines[i].find(part) != std::string::npos;
            if (all) return i;
        }
        return std::nullopt;
    };
    const std::string program = installation.ProgramFolder();
    const std::optional<size_t> fileRenamed =
        firstCall(0, {"rename", "\"" + program + "data/maps/deep.dat\""});
    ASSERT_TRUE(fileRenamed) << "no rename of the file in the trace";
    const std::string temporary = "<" + program + "data/maps/deep.dat.";
    const std::optional<size_t> contentWritten =
        firstCall(0, {"sync_file_range(", temporary, "SYNC_FILE_RANGE_WAIT_AFTER"});
    ASSERT_TRUE(contentWritten) << "the file's content was never written out";
    const std::optional<size_t> contentFlushed = firstCall(0, {"syncfs(", "<" + program + "data/maps>)"});
    ASSERT_TRUE(contentFlushed) << "the file system was never flushed for the file's content";
    EXPECT_LT(*contentFlushed, *fileRenamed)
        << "the file was renamed before its content was on the disk";
    EXPECT_LT(*contentWritten, *fileRenamed)
        << "the file was renamed before its own writes were known to have succeeded";
    const std::optional<size_t> ledgerRenamed =
        firstCall(*fileRenamed, {"rename", "\"" + program + "update.xml\""});
    ASSERT_TRUE(ledgerRenamed) << "the ledger was never saved after the file";
    const std::optional<size_t> namesFlushed = firstCall(*fileRenamed, {"syncfs("});
    ASSERT_TRUE(namesFlushed) << "the file system was not flushed after the rename";
    EXPECT_LT(*namesFlushed, *ledgerRenamed)
        << "the new names were flushed only after the ledger named the file";
}

}  // namespace
