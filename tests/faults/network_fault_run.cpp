/*
 * Drives one fault through a WholeRunFixture and judges the result from the files, the ledger, the
 * messages and the support log. The log line of the faulty item decides which of the allowed
 * endings took place, and the checks for that ending follow from it. A second run with the routes
 * restored must then reach the new release in full.
 */
#include "tests/faults/network_fault_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The support log's line for an item's file, or nothing.
std::string LogLineOf(const WholeRunFixture& run, const std::string& item) {
    std::istringstream log(ReadFileBytes(run.program / "veltrin.log"));
    // The space after the name keeps an item from matching a longer name that begins the same way.
    // Without a match the empty result fails the cause check below.
    for (std::string line; std::getline(log, line);)
        if (line.find("] file name=" + item + " ") != std::string::npos) return line;
    return {};
}

}  // namespace

std::string BrokenDownloadOf(const std::string& item, PayloadAddress address) {
    if (address == PayloadAddress::Name) return kBrokenDownload;
    // Turns data/c.dat.zlib into data/c.dat. For a name without the suffix rfind gives npos, and
    // substr then keeps the whole name.
    const std::string local = item.substr(0, item.rfind(".zlib"));
    return "下载文件[" + local + "]出错，请检查网络然后重试";
}

void MeetTheFaultThenConverge(WholeRunFixture& run, const NetworkFault& fault,
                              PayloadAddress address, std::initializer_list<Ending> endings) {
    run.InstallRelease(kOldRelease);
    const std::string manifest = run.Publish(kNewRelease);
    // Must follow Publish, which routes the same address to the healthy payload and, for fetches
    // by hash, first works out that address.
    run.server.Route(run.FirstPathOf(fault.item), RepliesAt(fault, run.FirstPathOf(fault.item)));

    // A fatal failure returns from this function only; a caller with further steps would go on.
    ASSERT_TRUE(run.Run(kRunBound)) << "the run did not end";

    // Every file holds its old or its new content, and the ledger names a new
    // version only where the new content is in place.
    for (const auto& [name, content] : kNewRelease) {
        const auto installed = run.InstalledContent(name);
        const bool current = installed == content;
        EXPECT_TRUE(current || installed == kOldRelease.at(name)) << name;
        if (run.LedgerVersion(name) == WholeRunFixture::VersionOf(content)) {
            EXPECT_TRUE(current) << name << " is recorded ahead of its content";
        }
    }
    // The support log names the file and why it failed, or why it came again.
    const std::string line = LogLineOf(run, fault.item);
    EXPECT_NE(line.find(" cause="), std::string::npos) << line;
    // A passed-over item is logged in two ways: a .zlib item as "not installed", any other as
    // skipped.
    const auto logged = [&](Ending ending) {
        return line.find(ending == Ending::Reported      ? " result=failed"
                         : ending == Ending::Recovered   ? " result=installed"
                         : fault.item.ends_with(".zlib") ? " result=\"not installed\""
                                                         : " result=skipped") != std::string::npos;
    };
    const auto found = std::find_if(endings.begin(), endings.end(), logged);
    ASSERT_NE(found, endings.end()) << line;
    const Ending ending = *found;
    if (ending == Ending::Recovered) {
        // A recovery without a retry would mean that the fault was never met.
        EXPECT_EQ(line.find(" retries=0 "), std::string::npos) << line;
    }

    switch (ending) {
        case Ending::Skipped:
            EXPECT_TRUE(run.messages.empty());
            EXPECT_TRUE(run.LobbyStarted());
            EXPECT_EQ(run.InstalledContent(fault.item), kOldRelease.at(fault.item));
            break;
        case Ending::Reported:
            EXPECT_EQ(run.messages,
                      std::vector<std::string>{BrokenDownloadOf(fault.item, address)});
            // Looks once instead of calling LobbyStarted, which would wait its full ten seconds
            // for a marker that should not come.
            EXPECT_FALSE(PathExists(run.program / "QuilloGameCenter.exe.started"));
            EXPECT_EQ(run.InstalledContent(fault.item), kOldRelease.at(fault.item));
            break;
        case Ending::Recovered:
            EXPECT_TRUE(run.messages.empty());
            EXPECT_TRUE(run.LobbyStarted());
            EXPECT_EQ(run.Ledger(), manifest);
            break;
    }

    run.messages.clear();
    // Puts healthy replies back on the item's address. The same release gives the same manifest
    // text, so the earlier manifest still serves for the last check.
    run.Publish(kNewRelease);
    ASSERT_TRUE(run.Run(kRunBound)) << "the healthy run did not end";
    EXPECT_TRUE(run.messages.empty());
    for (const auto& [name, content] : kNewRelease)
        EXPECT_EQ(run.InstalledContent(name), content) << name;
    EXPECT_EQ(run.Ledger(), manifest);
}
