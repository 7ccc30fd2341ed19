// An update killed at any moment (a crash, a power cut, a player's kill) leaves an
// installation that the next run finishes. After every kill the ledger parses,
// every file holds exactly its old or its new content, and the ledger never names
// the new version of a file that still holds the old one. A clean run then brings
// the folder to the release, and the run after it leaves nothing behind.
//
// VELTRIN_KILL_POINTS sets how many moments are tried (a few by default; the
// long run in scripts/fault-soak tries hundreds). Every other moment meets a
// release whose payloads are fetched by their hashes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/installation.h"
#include "tests/e2e/interrupted_update.h"
#include "tests/platform/file_holder_process.h"

namespace {

using namespace std::chrono_literals;

class KillAnywhere : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display to show the window on";
    }

    void InstallOldRelease(Installation& installation) {
        ::InstallOldRelease(installation, m_files);
        installation.AddLobby();
    }

    ReleaseChange m_files = TwentyFiles();
};

TEST_F(KillAnywhere, EveryKillLeavesOldOrNewFilesAndTheNextRunConverges) {
    const int points = KillPoints(6);
    for (int point = 0; point < points; ++point) {
        Installation installation;
        InstallOldRelease(installation);
        // Another program has one of the files open, as a running game would.
        FileHolder holder("open", installation.ProgramFile("bin/plain.so"));
        const bool byHash = point % 2 == 1;
        const std::string manifest = installation.Publish(
            Release(m_files, true), "", byHash ? ItemHashes::ServedByHash : ItemHashes::Omitted);

        const KillMoment kill = KillMomentOf(point, points, m_files.size() + 1);
        const std::string moment = kill.label + (byHash ? ", by hash" : ", by name");
        {
            UpdaterProcess updater(installation);
            if (installation.server.WaitForRequests(kill.afterRequests, 30s)) {
                std::this_thread::sleep_for(kill.delay);
                updater.Kill();
            }
        }
        ExpectOldOrNew(installation, m_files, moment);

        {
            UpdaterProcess updater(installation);
            ASSERT_TRUE(updater.WaitForExit(60s)) << moment << ": the clean run did not end";
        }
        ASSERT_TRUE(installation.WaitForLobbyArguments(30s)) << moment;
        ExpectRelease(installation, m_files, manifest, moment);

        {
            UpdaterProcess updater(installation);
            ASSERT_TRUE(updater.WaitForExit(60s)) << moment;
        }
        EXPECT_EQ(Leftovers(installation.ProgramFolder()), std::vector<std::string>{}) << moment;
        if (HasFailure()) break;
    }
}

// The kill lands while finished files wait in their group: a large file stalls,
// so the run is still going, and the kill comes as soon as a small file's new
// content lies whole beside it, not yet renamed. The files stay old or new, the
// ledger names nothing ahead of its file, and the next run converges.
TEST_F(KillAnywhere, AKillWhileFinishedFilesWaitInTheirGroupLosesOnlyThatGroup) {
    Installation installation;
    InstallOldRelease(installation);
    const std::string manifest = installation.Publish(Release(m_files, true));
    const std::string stalled = "data/big/level1.pak";
    testsupport::CannedReply stalling{.body = *m_files.at(stalled).after};
    stalling.stallAfter = 4096;
    installation.server.Route("/download/Quilloupdate/" + stalled, {stalling});

    std::optional<std::string> waiting;
    {
        UpdaterProcess updater(installation);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!waiting && std::chrono::steady_clock::now() < deadline && updater.Running()) {
            waiting = FinishedTemporary(installation, m_files);
            if (!waiting) std::this_thread::sleep_for(1ms);
        }
        updater.Kill();
    }
    ASSERT_TRUE(waiting) << "no finished file was seen waiting for its group";
    ExpectOldOrNew(installation, m_files, "killed while " + *waiting + " waited");

    installation.server.Route("/download/Quilloupdate/" + stalled,
                              {testsupport::CannedReply{.body = *m_files.at(stalled).after}});
    {
        UpdaterProcess updater(installation);
        ASSERT_TRUE(updater.WaitForExit(60s)) << "the clean run did not end";
    }
    ASSERT_TRUE(installation.WaitForLobbyArguments(30s));
    ExpectRelease(installation, m_files, manifest, "after the kill mid-group");
}

}  // namespace
