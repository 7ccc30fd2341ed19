// The fault suites run against the Windows program, veltrin.exe under wine: its
// retries, resumes and durable installs meet the same network faults and the
// same kills as the Linux program's, and leave the same guarantees: every file
// old or new, the ledger never ahead of the files, and a next run that brings
// the folder to the release.
//
// VELTRIN_KILL_POINTS sets how many kill moments are tried (a sample by default;
// scripts/fault-soak --windows tries hundreds). Every other moment meets a
// release whose payloads are fetched by their hashes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "signing/sha256_digest.h"
#include "tests/e2e/installation.h"
#include "tests/e2e/interrupted_update.h"
#include "tests/faults/network_fault_cases.h"
#include "tests/support/test_name.h"
#include "tests/windows/windows_program.h"

namespace {

// Each moment costs three runs under wine: a sample here, hundreds in the soak.
constexpr int kWindowsKillPoints = 4;

// Kills of the Windows program at moments of its run.
class WindowsKillAnywhere : public WindowsProgram {
protected:
    // Kills the program once the condition holds, or when it ends first.
    template <class Condition>
    void KillWhen(Condition condition) {
        UpdaterProcess updater(installation, UnderWine());
        WaitUntil([&] { return condition() || !updater.Running(); }, kWineRunBound);
        KillWindowsProgram(updater.Pid(), installation.ProgramName());
        EXPECT_TRUE(updater.WaitForExit(kWineRunBound)) << "the killed program did not end";
    }

    ReleaseChange m_files = TwentyFiles();
};

// One moment per case, each in a fresh installation of the old release.
class WindowsKillPoints : public WindowsKillAnywhere, public testing::WithParamInterface<int> {};

TEST_P(WindowsKillPoints, EveryKillLeavesOldOrNewFilesAndTheNextRunConverges) {
    InstallOldRelease(installation, m_files);
    const bool byHash = GetParam() % 2 == 1;
    const std::string manifest = installation.Publish(
        Release(m_files, true), "", byHash ? ItemHashes::ServedByHash : ItemHashes::Omitted);
    const KillMoment kill =
        KillMomentOf(GetParam(), KillPoints(kWindowsKillPoints), m_files.size() + 1);
    {
        // Another program holds one of the files, as a running game would.
        WineFileHolder holder(FileHolderProgram(), installation.ProgramFile("bin/plain.so"));
        ASSERT_TRUE(holder.Holding()) << "the file holder did not start";
        bool waited = false;
        KillWhen([&] {
            if (waited) return true;
            if (installation.server.Requests().size() < kill.afterRequests) return false;
            std::this_thread::sleep_for(kill.delay);
            return waited = true;
        });
    }
    ExpectOldOrNew(installation, m_files, kill.label);

    ASSERT_TRUE(RunToLobby()) << kill.label << ": the clean run did not start the lobby";
    ExpectRelease(installation, m_files, manifest, kill.label);
    RunToEnd();
    EXPECT_EQ(Leftovers(installation.ProgramFolder()), std::vector<std::string>{}) << kill.label;
}

INSTANTIATE_TEST_SUITE_P(Sample, WindowsKillPoints,
                         testing::Range(0, KillPoints(kWindowsKillPoints)));

// The kill lands while finished files wait in their group, a large file stalled
// so that the run goes on: the group is lost, nothing else.
TEST_F(WindowsKillAnywhere, AKillWhileFinishedFilesWaitInTheirGroupLosesOnlyThatGroup) {
    InstallOldRelease(installation, m_files);
    const std::string manifest = installation.Publish(Release(m_files, true));
    const std::string stalled = "data/big/level1.pak";
    testsupport::CannedReply stalling{.body = *m_files.at(stalled).after};
    stalling.stallAfter = 4096;
    installation.server.Route("/download/Quilloupdate/" + stalled, {stalling});

    std::optional<std::string> waiting;
    KillWhen([&] { return (waiting = FinishedTemporary(installation, m_files)).has_value(); });
    ASSERT_TRUE(waiting) << "no finished file was seen waiting for its group";
    ExpectOldOrNew(installation, m_files, "killed while " + *waiting + " waited");

    installation.server.Route("/download/Quilloupdate/" + stalled,
                              {testsupport::CannedReply{.body = *m_files.at(stalled).after}});
    ASSERT_TRUE(RunToLobby()) << "the clean run did not start the lobby";
    ExpectRelease(installation, m_files, manifest, "after the kill mid-group");
}

// A fault of the table, and whether the release it meets serves its payloads by
// hash.
using WindowsFault = std::tuple<NetworkFault, bool>;

// Every fault once under wine, every other one with the payloads fetched by
// hash (the first included, and the one whose ending differs by hash): the
// Linux suite meets each fault both ways, and the Windows program shares its
// code but for the transport.
std::vector<WindowsFault> AlternatingFaults() {
    std::vector<WindowsFault> faults;
    for (const NetworkFault& fault : NetworkFaultCases())
        faults.emplace_back(fault, faults.size() % 2 == 0);
    return faults;
}

// The network fault table, met by the Windows program built with the fault
// suite's receive time-out.
class WindowsNetworkFaults : public WindowsProgram,
                             public testing::WithParamInterface<WindowsFault> {
protected:
    WindowsNetworkFaults() : WindowsProgram(WindowsBuild() + "/tests/veltrin-fault-test.exe") {}

    const ReleaseChange m_files = ChangeBetween(kOldRelease, kNewRelease);
};

TEST_P(WindowsNetworkFaults, EndInBoundedTimeInstallNothingWrongAndTheNextRunConverges) {
    const NetworkFault& fault = std::get<0>(GetParam());
    const bool byHash = std::get<1>(GetParam());
    InstallOldRelease(installation, m_files);
    const std::string manifest = installation.Publish(
        Release(m_files, true), "", byHash ? ItemHashes::ServedByHash : ItemHashes::Omitted);
    const std::string payload = ReadFileBytes(installation.ServerFile(fault.item));
    const std::string path =
        "/download/Quilloupdate/" +
        (byHash ? "by-hash/" +
                      Sha256Hex(reinterpret_cast<const uint8_t*>(payload.data()), payload.size())
                : fault.item);
    installation.server.Route(path, RepliesAt(fault, path));

    const WineRunEnding ending = RunClickingMessages();
    ASSERT_TRUE(ending.ended) << "the run did not end";

    ExpectOldOrNew(installation, m_files, fault.label);
    const std::string local = fault.item.substr(0, fault.item.rfind(".zlib"));
    switch (byHash ? fault.endingByHash.value_or(fault.ending) : fault.ending) {
        case Ending::Skipped:
            EXPECT_FALSE(ending.reported);
            EXPECT_TRUE(WaitUntil([&] { return LobbyParameter().has_value(); }, kWineRunBound));
            EXPECT_EQ(ReadFileBytes(installation.ProgramFile(local)), m_files.at(local).before);
            break;
        case Ending::Reported:
            EXPECT_TRUE(ending.reported) << "the broken download was not reported";
            EXPECT_FALSE(LobbyParameter()) << "a lobby started after a failed update";
            EXPECT_EQ(ReadFileBytes(installation.ProgramFile(local)), m_files.at(local).before);
            break;
        case Ending::Recovered:
            EXPECT_FALSE(ending.reported);
            EXPECT_TRUE(WaitUntil([&] { return LobbyParameter().has_value(); }, kWineRunBound));
            EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")), manifest);
            break;
    }

    installation.server.Route(path, {testsupport::CannedReply{.body = payload}});
    const WineRunEnding healthy = RunClickingMessages();
    ASSERT_TRUE(healthy.ended) << "the healthy run did not end";
    EXPECT_FALSE(healthy.reported);
    ExpectRelease(installation, m_files, manifest, "after the healthy run");
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsNetworkFaults, testing::ValuesIn(AlternatingFaults()),
                         [](const testing::TestParamInfo<WindowsFault>& param) {
                             return TestNameFromLabel(std::get<0>(param.param).label) +
                                    (std::get<1>(param.param) ? "_by_hash" : "_by_name");
                         });

}  // namespace
