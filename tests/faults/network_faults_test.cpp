// A run against a faulty server: each fault ends the run within the bounded
// time-outs, installs and records nothing wrong, and a following run against a
// healthy server brings the folder to the release.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/internet_request.h"
#include "tests/faults/whole_run.h"
#include "tests/support/test_name.h"
#include "tests/support/zlib_payload.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CannedReply;

constexpr auto kRunBound = 60s;
const char kBrokenDownload[] = "下载更新出错，请检查网络然后重试";

std::string Bytes(size_t count, char seed) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(seed + (i * 7919) % 251);
    return bytes;
}

const Release kOld = {
    {"a.dat", Bytes(3000, 'a')},
    {"data/b.dat", Bytes(40000, 'b')},
    {"data/c.dat.zlib", Bytes(9000, 'c')},
};
const Release kNew = {
    {"a.dat", Bytes(3100, 'A')},
    {"data/b.dat", Bytes(41000, 'B')},
    {"data/c.dat.zlib", Bytes(9100, 'C')},
};

// How the faulty run ends.
enum class Ending {
    Skipped,    // the file is passed over; the lobby starts
    Reported,   // the player is told the download broke; no lobby
    Recovered,  // a retry brought the file whole; the lobby starts
};

struct NetworkFault {
    const char* label;
    std::string item;  // the item whose requests meet the fault
    std::vector<CannedReply> replies;
    Ending ending;
};

void PrintTo(const NetworkFault& fault, std::ostream* out) { *out << fault.label; }

const std::string kB = kNew.at("data/b.dat");

CannedReply Cut(size_t at, CannedReply::Length length = CannedReply::Length::Exact) {
    return CannedReply{.body = kB, .length = length, .cutAfter = at};
}

std::vector<NetworkFault> Faults() {
    const size_t half = kB.size() / 2;
    return {
        {"cut at the first byte", "data/b.dat", {Cut(0)}, Ending::Reported},
        {"cut after one byte", "data/b.dat", {Cut(1)}, Ending::Reported},
        {"cut halfway", "data/b.dat", {Cut(half)}, Ending::Reported},
        {"cut one byte short", "data/b.dat", {Cut(kB.size() - 1)}, Ending::Reported},
        {"chunked, cut halfway",
         "data/b.dat",
         {Cut(half, CannedReply::Length::Chunked)},
         Ending::Reported},
        {"close-delimited, cut halfway",
         "data/b.dat",
         {Cut(half, CannedReply::Length::Absent)},
         Ending::Reported},
        {"accepted and never answered",
         "data/b.dat",
         {CannedReply{.body = kB, .delayBeforeHeaders = 1h}},
         Ending::Skipped},
        {"stalled mid-body",
         "data/b.dat",
         {CannedReply{.body = kB, .stallAfter = half}},
         Ending::Reported},
        {"a drip of a byte a second",
         "data/b.dat",
         {CannedReply{.body = kB, .chunkSize = 1, .delayBetweenChunks = 1s}},
         Ending::Reported},
        {"a redirect loop",
         "data/b.dat",
         {CannedReply{.redirectTo = "/download/Quilloupdate/data/b.dat"}},
         Ending::Skipped},
        {"a redirect to another scheme",
         "data/b.dat",
         {CannedReply{.redirectTo = "ftp://127.0.0.1/b.dat"}},
         Ending::Skipped},
        {"enormous headers",
         "data/b.dat",
         {CannedReply{.headers = {{"X-Padding", std::string(300000, 'p')}}, .body = kB}},
         Ending::Skipped},
        {"a 200 with an HTML error page for a payload",
         "data/c.dat.zlib",
         {CannedReply{.body = "<html><body>Service unavailable</body></html>"}},
         Ending::Skipped},
        {"cut halfway, then resumed from where it broke",
         "data/b.dat",
         {Cut(half), CannedReply{.body = kB, .acceptsRanges = true}},
         Ending::Recovered},
        {"cut halfway, then served again from the start",
         "data/b.dat",
         {Cut(half), CannedReply{.body = kB}},
         Ending::Recovered},
    };
}

class NetworkFaults : public testing::TestWithParam<NetworkFault> {
protected:
    static void SetUpTestSuite() {
        // A stalled transfer fails after this long here rather than a minute.
        platform::InternetSession::SetDefaultReceiveTimeout(1500ms);
    }
    static void TearDownTestSuite() { platform::InternetSession::SetDefaultReceiveTimeout(60s); }
};

TEST_P(NetworkFaults, EndInBoundedTimeInstallNothingWrongAndTheNextRunConverges) {
    const NetworkFault& fault = GetParam();
    WholeRunFixture run;
    run.InstallRelease(kOld);
    const std::string manifest = run.Publish(kNew);
    run.server.Route("/download/Quilloupdate/" + fault.item, fault.replies);

    ASSERT_TRUE(run.Run(kRunBound)) << "the run did not end";

    // Every file holds its old or its new content, and the ledger names a new
    // version only where the new content is in place.
    for (const auto& [name, content] : kNew) {
        const auto installed = run.InstalledContent(name);
        const bool current = installed == content;
        EXPECT_TRUE(current || installed == kOld.at(name)) << name;
        if (run.LedgerVersion(name) == WholeRunFixture::VersionOf(content)) {
            EXPECT_TRUE(current) << name << " is recorded ahead of its content";
        }
    }
    switch (fault.ending) {
        case Ending::Skipped:
            EXPECT_TRUE(run.messages.empty());
            EXPECT_TRUE(run.LobbyStarted());
            EXPECT_EQ(run.InstalledContent(fault.item), kOld.at(fault.item));
            break;
        case Ending::Reported:
            EXPECT_EQ(run.messages, std::vector<std::string>{kBrokenDownload});
            EXPECT_FALSE(PathExists(run.program / "QuilloGameCenter.exe.started"));
            EXPECT_EQ(run.InstalledContent(fault.item), kOld.at(fault.item));
            break;
        case Ending::Recovered:
            EXPECT_TRUE(run.messages.empty());
            EXPECT_TRUE(run.LobbyStarted());
            EXPECT_EQ(run.Ledger(), manifest);
            break;
    }

    run.messages.clear();
    run.Publish(kNew);
    ASSERT_TRUE(run.Run(kRunBound)) << "the healthy run did not end";
    EXPECT_TRUE(run.messages.empty());
    for (const auto& [name, content] : kNew) EXPECT_EQ(run.InstalledContent(name), content) << name;
    EXPECT_EQ(run.Ledger(), manifest);
}

INSTANTIATE_TEST_SUITE_P(Cases, NetworkFaults, testing::ValuesIn(Faults()),
                         [](const testing::TestParamInfo<NetworkFault>& param) {
                             return TestNameFromLabel(param.param.label);
                         });

// A file breaks off for good while a large one is still coming: the run ends as
// reported, and the large one is dropped half-written, with nothing of it left in
// the folder or the ledger. The next run brings both.
TEST(NetworkFaultsInFlight, AFileThatBreaksForGoodDropsTheDownloadsStillComing) {
    WholeRunFixture run;
    Release oldRelease = kOld;
    Release newRelease = kNew;
    oldRelease["data/large.dat"] = Bytes(400000, 'l');
    newRelease["data/large.dat"] = Bytes(400000, 'L');
    run.InstallRelease(oldRelease);
    const std::string manifest = run.Publish(newRelease);
    // Far slower than b's attempts, which fail at once after their pauses.
    CannedReply slow{.body = newRelease.at("data/large.dat")};
    slow.chunkSize = 4096;
    slow.delayBetweenChunks = 100ms;
    run.server.Route("/download/Quilloupdate/data/large.dat", {slow});
    run.server.Route("/download/Quilloupdate/data/b.dat", {Cut(0)});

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
    run.InstallRelease(kOld);
    run.Publish(kNew);
    const size_t half = kB.size() / 2;
    const std::string etag = "\"b-2\"";
    CannedReply cut = Cut(half);
    cut.headers = {{"ETag", etag}};
    run.server.Route(
        "/download/Quilloupdate/data/b.dat",
        {cut, CannedReply{.headers = {{"ETag", etag}}, .body = kB, .acceptsRanges = true}});

    ASSERT_TRUE(run.Run(kRunBound));

    std::vector<std::pair<std::string, std::string>> ranges;
    for (const auto& request : run.server.Requests())
        if (request.path.ends_with("/data/b.dat"))
            ranges.emplace_back(request.Header("Range").value_or(""),
                                request.Header("If-Range").value_or(""));
    EXPECT_EQ(ranges, (std::vector<std::pair<std::string, std::string>>{
                          {"", ""}, {"bytes=" + std::to_string(half) + "-", etag}}));
    EXPECT_EQ(run.InstalledContent("data/b.dat"), kB);
}

// A file replaced on the server while it downloads: even a server that answers
// the range of the new version despite the If-Range gets nothing joined to what
// arrived of the old one. The run installs the new version whole.
TEST(NetworkRecovery, AFileChangedOnTheServerMidDownloadIsNeverJoinedToTheOld) {
    WholeRunFixture run;
    run.InstallRelease(kOld);
    run.Publish(kNew);
    const size_t half = kB.size() / 2;
    const std::string replaced = Bytes(kB.size(), 'X');
    CannedReply cut = CannedReply{.headers = {{"ETag", "\"before\""}}, .body = replaced};
    cut.cutAfter = half;
    CannedReply changed{.headers = {{"ETag", "\"after\""}}, .body = kB, .acceptsRanges = true};
    changed.ignoresIfRange = true;
    run.server.Route("/download/Quilloupdate/data/b.dat", {cut, changed});

    ASSERT_TRUE(run.Run(kRunBound));

    EXPECT_EQ(run.InstalledContent("data/b.dat"), kB);
    EXPECT_TRUE(run.LobbyStarted());
}

}  // namespace
