// A run against a faulty server: each fault ends the run within the bounded
// time-outs, installs and records nothing wrong, and a following run against a
// healthy server brings the folder to the release. Every fault is met with the
// payloads served by name, and by hash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "http/internet_request.h"
#include "tests/faults/network_fault_cases.h"
#include "tests/faults/network_fault_run.h"
#include "tests/faults/whole_run.h"
#include "tests/support/test_name.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CannedReply;

class NetworkFaults : public testing::TestWithParam<std::tuple<NetworkFault, PayloadAddress>> {
protected:
    static void SetUpTestSuite() {
        // A stalled transfer fails after this long here rather than a minute.
        http::InternetSession::SetDefaultReceiveTimeout(1500ms);
    }
    static void TearDownTestSuite() { http::InternetSession::SetDefaultReceiveTimeout(60s); }
};

TEST_P(NetworkFaults, EndInBoundedTimeInstallNothingWrongAndTheNextRunConverges) {
    const auto& [fault, address] = GetParam();
    WholeRunFixture run(std::nullopt, address);
    MeetTheFaultThenConverge(
        run, fault, address,
        {address == PayloadAddress::Hash ? fault.endingByHash.value_or(fault.ending) : fault.ending});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkFaults,
    testing::Combine(testing::ValuesIn(NetworkFaultCases()),
                     testing::Values(PayloadAddress::Name, PayloadAddress::Hash)),
    [](const testing::TestParamInfo<std::tuple<NetworkFault, PayloadAddress>>& param) {
        return TestNameFromLabel(std::get<0>(param.param).label) +
               (std::get<1>(param.param) == PayloadAddress::Hash ? "_by_hash" : "_by_name");
    });

// What only an address by hash meets: no file there, or another payload than the
// one its hash names, with the payload under its name whole or stale.
struct ByHashFault {
    const char* label;
    std::vector<CannedReply> byHash;  // empty: 404
    std::vector<CannedReply> byName;  // empty: the payload, whole
    Ending ending;
};

void PrintTo(const ByHashFault& fault, std::ostream* out) { *out << fault.label; }

const std::string kStale = kOldRelease.at("data/b.dat");
// The payload with one byte changed, as a damaged copy has it.
const std::string kDamaged = [] {
    std::string damaged = kCutItemContent;
    damaged[damaged.size() / 3] ^= 1;
    return damaged;
}();

const ByHashFault kByHashFaults[] = {
    {"no file by hash, the name serves it", {}, {}, Ending::Recovered},
    {"no file by hash, a stale payload under the name",
     {},
     {CannedReply{.body = kStale}},
     Ending::Reported},
    {"a damaged payload by hash, then the right one",
     {CannedReply{.body = kDamaged}, CannedReply{.body = kCutItemContent}},
     {},
     Ending::Recovered},
    {"a damaged payload by hash every time", {CannedReply{.body = kDamaged}}, {}, Ending::Reported},
};

class ByHashFaults : public testing::TestWithParam<ByHashFault> {};

TEST_P(ByHashFaults, AreMetByTheNameOrReportedAndNothingStaleIsInstalled) {
    const ByHashFault& fault = GetParam();
    WholeRunFixture run(std::nullopt, PayloadAddress::Hash);
    run.InstallRelease(kOldRelease);
    const std::string manifest = run.Publish(kNewRelease);
    const std::string byHash = run.FirstPathOf("data/b.dat");
    run.server.Route(byHash,
                     fault.byHash.empty() ? std::vector{CannedReply{.status = 404}} : fault.byHash);
    if (!fault.byName.empty()) run.server.Route("/download/Quilloupdate/data/b.dat", fault.byName);

    ASSERT_TRUE(run.Run(kRunBound)) << "the run did not end";

    if (fault.ending == Ending::Recovered) {
        EXPECT_TRUE(run.messages.empty());
        EXPECT_TRUE(run.LobbyStarted());
        EXPECT_EQ(run.Ledger(), manifest);
    } else {
        EXPECT_EQ(run.messages,
                  std::vector<std::string>{BrokenDownloadOf("data/b.dat", PayloadAddress::Hash)});
        EXPECT_EQ(run.InstalledContent("data/b.dat"), kStale);
        EXPECT_NE(run.LedgerVersion("data/b.dat"), WholeRunFixture::VersionOf(kCutItemContent));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ByHashFaults, testing::ValuesIn(kByHashFaults),
                         [](const testing::TestParamInfo<ByHashFault>& param) {
                             return TestNameFromLabel(param.param.label);
                         });

// A file breaks off for good while a large one is still coming: the run ends as
// reported, and the large one is dropped half-written, with nothing of it left in
// the folder or the ledger. The next run brings both.
TEST(NetworkFaultsInFlight, AFileThatBreaksForGoodDropsTheDownloadsStillComing) {
    WholeRunFixture run;
    Release oldRelease = kOldRelease;
    Release newRelease = kNewRelease;
    oldRelease["data/large.dat"] = FaultBytes(400000, 'l');
    newRelease["data/large.dat"] = FaultBytes(400000, 'L');
    run.InstallRelease(oldRelease);
    const std::string manifest = run.Publish(newRelease);
    // Far slower than b's attempts, which fail at once after their pauses.
    CannedReply slow{.body = newRelease.at("data/large.dat")};
    slow.chunkSize = 4096;
    slow.delayBetweenChunks = 100ms;
    run.server.Route("/download/Quilloupdate/data/large.dat", {slow});
    run.server.Route("/download/Quilloupdate/data/b.dat", {CutB(0)});

    ASSERT_TRUE(run.Run(kRunBound)) << "the run did not end";

    EXPECT_EQ(run.messages, std::vector<std::string>{kBrokenDownload});
    bool largeRequested = false;
    for (const auto& request : run.server.Requests())
        largeRequested = largeRequested || request.path.ends_with("/data/large.dat");
    EXPECT_TRUE(largeRequested) << "data/large.dat was not in flight";
    EXPECT_EQ(run.InstalledContent("data/large.dat"), oldRelease.at("data/large.dat"));
    EXPECT_EQ(run.LedgerVersion("data/large.dat"),
              WholeRunFixture::VersionOf(oldRelease.at("data/large.dat")));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run.program.Path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".del")) << entry.path();

    run.messages.clear();
    run.Publish(newRelease);
    ASSERT_TRUE(run.Run(kRunBound)) << "the healthy run did not end";
    EXPECT_TRUE(run.messages.empty());
    for (const auto& [name, content] : newRelease)
        EXPECT_EQ(run.InstalledContent(name), content) << name;
    EXPECT_EQ(run.Ledger(), manifest);
}

// A resumed download asks for the rest only.
// The rest is asked for only as long as the server still has the version begun.
TEST(NetworkRecovery, AResumedDownloadAsksOnlyForTheRestOfTheSameVersion) {
    WholeRunFixture run;
    run.InstallRelease(kOldRelease);
    run.Publish(kNewRelease);
    const size_t half = kCutItemContent.size() / 2;
    const std::string etag = "\"b-2\"";
    CannedReply cut = CutB(half);
    cut.headers = {{"ETag", etag}};
    run.server.Route(
        "/download/Quilloupdate/data/b.dat",
        {cut,
         CannedReply{.headers = {{"ETag", etag}}, .body = kCutItemContent, .acceptsRanges = true}});

    ASSERT_TRUE(run.Run(kRunBound));

    std::vector<std::pair<std::string, std::string>> ranges;
    for (const auto& request : run.server.Requests())
        if (request.path.ends_with("/data/b.dat"))
            ranges.emplace_back(request.Header("Range").value_or(""),
                                request.Header("If-Range").value_or(""));
    EXPECT_EQ(ranges, (std::vector<std::pair<std::string, std::string>>{
                          {"", ""}, {"bytes=" + std::to_string(half) + "-", etag}}));
    EXPECT_EQ(run.InstalledContent("data/b.dat"), kCutItemContent);
}

// A file replaced on the server while it downloads: even a server that answers
// the range of the new version despite the If-Range gets nothing joined to what
// arrived of the old one. The run installs the new version whole.
TEST(NetworkRecovery, AFileChangedOnTheServerMidDownloadIsNeverJoinedToTheOld) {
    WholeRunFixture run;
    run.InstallRelease(kOldRelease);
    run.Publish(kNewRelease);
    const size_t half = kCutItemContent.size() / 2;
    const std::string replaced = FaultBytes(kCutItemContent.size(), 'X');
    CannedReply cut = CannedReply{.headers = {{"ETag", "\"before\""}}, .body = replaced};
    cut.cutAfter = half;
    CannedReply changed{
        .headers = {{"ETag", "\"after\""}}, .body = kCutItemContent, .acceptsRanges = true};
    changed.ignoresIfRange = true;
    run.server.Route("/download/Quilloupdate/data/b.dat", {cut, changed});

    ASSERT_TRUE(run.Run(kRunBound));

    EXPECT_EQ(run.InstalledContent("data/b.dat"), kCutItemContent);
    EXPECT_TRUE(run.LobbyStarted());
}

}  // namespace
