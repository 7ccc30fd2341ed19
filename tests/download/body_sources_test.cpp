// A body with addresses at two origins, by its hash and by its name at each: which
// addresses the worker asks, in which order, and what the owner hears of it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "signing/sha256_digest.h"
#include "tests/download/download_fixture.h"
#if !defined(_WIN32)
#include "tests/support/unreachable_origin.h"
#endif

namespace {

using testsupport::CannedReply;
using namespace std::chrono_literals;

const std::string kBody = PatternBytes(30000);
// Another payload of the same length: what a stale cache holds under a name.
const std::string kOther(30000, 'x');

std::string Sha256Of(const std::string& bytes) {
    return Sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

const std::string kByHashPath = "/d/by-hash/" + Sha256Of(kBody);
constexpr char kNamePath[] = "/d/a.dat";

CannedReply Status(int status, const char* reason) {
    CannedReply reply;
    reply.status = status;
    reply.reason = reason;
    reply.body = reason;
    return reply;
}

// Routes left empty answer 404.
struct SourcesCase {
    const char* name;
    std::vector<CannedReply> firstByHash;
    std::vector<CannedReply> firstByName;
    std::vector<CannedReply> secondByHash;
    const char* word;  // a pattern over the notification letters (WordMatches)
    bool whole;        // the body arrives
    // The addresses each origin was asked for, in order: 'h' by hash, 'n' by name.
    std::string firstAsked;
    std::string secondAsked;
};

void PrintTo(const SourcesCase& c, std::ostream* out) { *out << c.name; }

const SourcesCase kCases[] = {
    {"ByHashAtTheFirstOrigin", {OkReply(kBody)}, {}, {}, "CP+F", true, "h", ""},
    {"A404ByHashFallsBackToTheNameAtTheSameOrigin",
     {},
     {OkReply(kBody)},
     {},
     "CP+F",
     true,
     "hn",
     ""},
    {"A503MovesOnToTheNextOriginPastTheName",
     {Status(503, "Service Unavailable")},
     {OkReply(kBody)},
     {OkReply(kBody)},
     "CP+F",
     true,
     "h",
     "h"},
    {"NeitherAddressAtTheFirstOriginThenTheNext",
     {},
     {},
     {OkReply(kBody)},
     "CP+F",
     true,
     "hn",
     "h"},
    // Three attempts each, as for any body that arrives broken.
    {"AnotherPayloadByHashIsRetriedThenTheNextOriginGivesTheRightOne",
     {OkReply(kOther)},
     {OkReply(kBody)},
     {OkReply(kBody)},
     "CP*F",
     true,
     "hhh",
     "h"},
    {"AStaleNameAfterA404IsHeldToTheHashToo",
     {},
     {OkReply(kOther)},
     {OkReply(kBody)},
     "CP*F",
     true,
     "hnnn",
     "h"},
    {"NoAddressHasItAndNoDownloadBegins", {}, {}, {}, "E", false, "hn", "hn"},
    {"EveryAddressBringsAnotherPayload",
     {OkReply(kOther)},
     {},
     {OkReply(kOther)},
     "CP*E",
     false,
     "hhh",
     "hhh"},
};

class BodySourcesTest : public DownloadFixture, public testing::WithParamInterface<SourcesCase> {
protected:
    // The body's addresses at the fixture's server, then at second.
    BodySources Sources(const std::string& first) const {
        return {.origins = {
                    {{first + kByHashPath, true}, {first + kNamePath, false}},
                    {{second.Origin() + kByHashPath, true}, {second.Origin() + kNamePath, false}}}};
    }

    static std::string Asked(const testsupport::FaultServer& origin) {
        std::string asked;
        for (const auto& request : origin.Requests())
            asked += request.path == kByHashPath ? 'h' : request.path == kNamePath ? 'n' : '?';
        return asked;
    }

    // Fetches the body, known by its name at the first origin, expecting its hash.
    void Fetch(const std::string& first) {
        window->DownloadFile(first + kNamePath, kBody.size(), Sha256Of(kBody), nullptr,
                             std::nullopt, Sources(first));
        ASSERT_TRUE(log->WaitForEnd(first + kNamePath, 60s));
    }

    testsupport::FaultServer second;
};

TEST_P(BodySourcesTest, AsksTheAddressesInTurnAndTheOwnerHearsOfOneDownload) {
    const SourcesCase& c = GetParam();
    if (!c.firstByHash.empty()) server.Route(kByHashPath, c.firstByHash);
    if (!c.firstByName.empty()) server.Route(kNamePath, c.firstByName);
    if (!c.secondByHash.empty()) second.Route(kByHashPath, c.secondByHash);

    Fetch(server.Origin());

    const std::string url = server.Origin() + kNamePath;
    EXPECT_TRUE(WordMatches(log->Word(url), c.word)) << log->Word(url);
    const std::vector<Notification> notes = log->For(url);
    if (c.whole) {
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.back().data.substr(0, kBody.size()), kBody);
    }
    EXPECT_EQ(Asked(server), c.firstAsked);
    EXPECT_EQ(Asked(second), c.secondAsked);
}

INSTANTIATE_TEST_SUITE_P(Cases, BodySourcesTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SourcesCase>& param) {
                             return std::string(param.param.name);
                         });

// Bytes named by their hash cannot be stale: caches may answer for them. Every
// other address is asked for fresh.
TEST_F(BodySourcesTest, OnlyAnAddressByNameAsksCachesToStandAside) {
    server.Route(kNamePath, {OkReply(kBody)});

    Fetch(server.Origin());

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, kByHashPath);
    EXPECT_EQ(requests[0].Header("Cache-Control"), std::nullopt);
    EXPECT_EQ(requests[0].Header("Pragma"), std::nullopt);
    EXPECT_EQ(requests[1].path, kNamePath);
    EXPECT_EQ(requests[1].Header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[1].Header("Pragma"), "no-cache");
}

#if !defined(_WIN32)
// An origin that is down costs seconds, not the minute a lone origin is given
// to connect (30 s and a second try).
TEST_F(BodySourcesTest, AnOriginThatIsDownCostsSecondsBeforeTheNextIsAsked) {
    constexpr auto kBound = 15s;
    for (const auto kind : {UnreachableOrigin::Kind::Refusing, UnreachableOrigin::Kind::Silent}) {
        const bool silent = kind == UnreachableOrigin::Kind::Silent;
        SCOPED_TRACE(silent ? "silent" : "refusing");
        const UnreachableOrigin down(kind);
        second.Route(kByHashPath, {OkReply(kBody)});
        const auto start = std::chrono::steady_clock::now();

        Fetch(down.Origin());

        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(WordMatches(log->Word(down.Origin() + kNamePath), "CP+F"))
            << log->Word(down.Origin() + kNamePath);
        EXPECT_LT(took, kBound)
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }
}
#endif

}  // namespace
