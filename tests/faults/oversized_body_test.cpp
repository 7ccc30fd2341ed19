// A server that serves a file's whole body longer than its item's size. A signed
// release vouches for its sizes as for its hashes, so such a body cannot be the
// payload: the run refuses it as soon as its length or its bytes show it, asks
// for it no more, writes none of it beyond the size, and names the file. An
// unsigned release's sizes only feed the progress, and older manifests carry
// stale ones: the same answer installs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/faults/whole_run.h"
#include "tests/support/test_name.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CannedReply;

constexpr auto kRunBound = 60s;
constexpr char kItem[] = "data/big.dat";
const char kBrokenItem[] = "下载文件[data/big.dat]出错，请检查网络然后重试";

std::string Bytes(size_t count, char seed) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(seed + (i * 7919) % 251);
    return bytes;
}

// Larger than the piece a file is written in, so that bytes beyond the size
// would reach the disk while the body still comes. The compressed item inflates
// to far more than its payload, which the limit must not count.
const Release kOld = {{kItem, Bytes(100000, 'o')}, {"data/map.dat.zlib", Bytes(9000, 'm')}};
const Release kNew = {{kItem, Bytes(100000, 'n')}, {"data/map.dat.zlib", Bytes(9100, 'M')}};

struct OversizedBody {
    const char* label;
    CannedReply::Length length;
    bool signedRun;
};

void PrintTo(const OversizedBody& body, std::ostream* out) { *out << body.label; }

const OversizedBody kBodies[] = {
    {"signed, announced by its Content-Length", CannedReply::Length::Exact, true},
    {"signed, chunked", CannedReply::Length::Chunked, true},
    {"signed, close-delimited", CannedReply::Length::Absent, true},
    {"unsigned, announced by its Content-Length", CannedReply::Length::Exact, false},
    {"unsigned, chunked", CannedReply::Length::Chunked, false},
};

// The new payload and then as much again twice over, in pieces slow enough
// that a temporary file holding more than the size would be seen.
CannedReply Oversized(CannedReply::Length length) {
    CannedReply reply{.body = kNew.at(kItem) + Bytes(200000, 'x'), .length = length};
    reply.chunkSize = 16384;
    reply.delayBetweenChunks = 20ms;
    return reply;
}

size_t RequestsFor(const testsupport::FaultServer& server, const std::string& name) {
    size_t count = 0;
    for (const auto& request : server.Requests())
        if (request.path.ends_with("/" + name)) ++count;
    return count;
}

class OversizedBodies : public testing::TestWithParam<OversizedBody> {};

TEST_P(OversizedBodies, AreRefusedAtTheirSizeOnlyInASignedBuild) {
    const OversizedBody& body = GetParam();
    WholeRunFixture run(body.signedRun ? std::optional(MakeSigningKeyPair()) : std::nullopt);
    run.InstallRelease(kOld);
    const std::string manifest = run.Publish(kNew);
    const CannedReply served = Oversized(body.length);
    run.server.Route("/download/Quilloupdate/" + std::string(kItem), {served});

    ASSERT_TRUE(run.Run(kRunBound)) << "the run did not end";

    if (!body.signedRun) {
        EXPECT_TRUE(run.messages.empty());
        EXPECT_TRUE(run.LobbyStarted());
        EXPECT_EQ(run.InstalledContent(kItem), served.body);
        EXPECT_EQ(run.Ledger(), manifest);
        return;
    }
    EXPECT_EQ(run.messages, std::vector<std::string>{kBrokenItem});
    EXPECT_FALSE(PathExists(run.program / "QuilloGameCenter.exe.started"));
    EXPECT_EQ(run.InstalledContent(kItem), kOld.at(kItem));
    EXPECT_EQ(run.LedgerVersion(kItem), WholeRunFixture::VersionOf(kOld.at(kItem)));
    EXPECT_EQ(RequestsFor(run.server, kItem), 1u) << "the body was asked for again";
    EXPECT_LE(run.LargestTemporaryFileSeen(), kNew.at(kItem).size());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run.program.Path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".del")) << entry.path();

    // The payload of its size, compressed ones included, installs.
    run.messages.clear();
    run.Publish(kNew);
    ASSERT_TRUE(run.Run(kRunBound)) << "the healthy run did not end";
    EXPECT_TRUE(run.messages.empty());
    for (const auto& [name, content] : kNew) EXPECT_EQ(run.InstalledContent(name), content) << name;
    EXPECT_EQ(run.Ledger(), manifest);
}

INSTANTIATE_TEST_SUITE_P(Cases, OversizedBodies, testing::ValuesIn(kBodies),
                         [](const testing::TestParamInfo<OversizedBody>& param) {
                             return TestNameFromLabel(param.param.label);
                         });

}  // namespace
