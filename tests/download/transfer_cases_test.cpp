// What the owner window hears for each kind of server answer. The notifications of
// one download read as a word: C check-time, P progress, F finished, E error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "download/body_sink.h"
#include "signing/sha256_digest.h"
#include "tests/download/download_fixture.h"

namespace {

using testsupport::CannedReply;
using Routes = std::vector<std::pair<std::string, std::vector<CannedReply>>>;

constexpr char kLastModified[] = "Tue, 15 Nov 1994 12:45:26 GMT";

struct TransferCase {
    const char* name;
    Routes routes;                    // the first route's path is the one requested
    const char* word;                 // a pattern over the notification letters (WordMatches)
    std::optional<std::string> body;  // what finished must carry
    std::string lastModified;         // what check-time must carry, when it comes
    size_t requests = 1;              // requests the server must have seen
    intptr_t checkTimeResult = 1;
    uint64_t expectedSize = 0;          // the size the owner expects, 0 when unknown
    std::string expectedSha256;         // the hash the owner expects, empty when unknown
    std::optional<uint64_t> sizeLimit;  // the largest body the owner accepts
};

void PrintTo(const TransferCase& c, std::ostream* out) { *out << c.name; }

CannedReply With(CannedReply reply, const std::function<void(CannedReply&)>& change) {
    change(reply);
    return reply;
}

CannedReply StatusReply(int status, const char* reason) {
    CannedReply reply;
    reply.status = status;
    reply.reason = reason;
    reply.body = reason;
    return reply;
}

// A reply that names its version by these headers.
CannedReply Versioned(std::string body,
                      std::vector<std::pair<std::string, std::string>> validators) {
    return With(OkReply(std::move(body)), [&](CannedReply& r) {
        r.headers = std::move(validators);
        r.acceptsRanges = true;
    });
}

CannedReply CutAfter(CannedReply reply, size_t bytes) {
    reply.cutAfter = bytes;
    return reply;
}

constexpr uint64_t kSizeLimit = 64 * 1024;

// A reply whose Content-Length header says text, whatever its body holds.
CannedReply WithContentLength(std::string body, const char* text) {
    return With(OkReply(std::move(body)), [text](CannedReply& r) {
        r.length = CannedReply::Length::Absent;
        r.headers = {{"Content-Length", text}};
    });
}

const CannedReply kProxyAuth =
    With(StatusReply(407, "Proxy Authentication Required"), [](CannedReply& r) {
        r.headers = {{"Proxy-Authenticate", "Basic realm=\"x\""}};
    });

std::vector<TransferCase> Cases() {
    const std::string ten = "0123456789";
    const std::string big = PatternBytes(20000);
    const std::string flowing = PatternBytes(50000);
    // Another version of big, of the same length.
    std::string changed = big;
    std::reverse(changed.begin(), changed.end());
    const std::string overLimit = PatternBytes(4 * kSizeLimit);
    const std::string atLimit = PatternBytes(kSizeLimit);
    return {
        {"TenBytesWithZeroTail",
         {{"/file",
           {With(OkReply(ten),
                 [](CannedReply& r) {
                     r.headers = {{"Last-Modified", kLastModified}};
                 })}}},
         "CP+F",
         ten,
         kLastModified},
        {"TwentyThousandBytesInSteps", {{"/file", {OkReply(big)}}}, "CP+F", big, ""},
        {"UnknownLengthThroughTempFile",
         {{"/file",
           {With(OkReply(flowing),
                 [](CannedReply& r) {
                     r.length = CannedReply::Length::Absent;
                     r.chunkSize = 10000;
                     r.delayBetweenChunks = std::chrono::milliseconds(20);
                 })}}},
         "CP+F",
         flowing,
         ""},
        {"EmptyUnknownLengthBody",
         {{"/file",
           {With(OkReply(""), [](CannedReply& r) { r.length = CannedReply::Length::Absent; })}}},
         "CE",
         std::nullopt,
         ""},
        // A body that breaks off is tried three times in all, then given up.
        {"BodyCutShort",
         {{"/file", {With(OkReply(ten), [](CannedReply& r) { r.cutAfter = 5; })}}},
         "CP*E",
         std::nullopt,
         "",
         3},
        {"BodyCutShortThenResumed",
         {{"/file",
           {CutAfter(Versioned(big, {{"ETag", "\"v1\""}}), 12345),
            Versioned(big, {{"ETag", "\"v1\""}})}}},
         "CP+F",
         big,
         "",
         2},
        // What arrived of one version is never completed from another: the
        // body starts over, whether the server sees it from the If-Range or
        // the answer shows it.
        {"ResumedWhereTheServerHasAnotherETag",
         {{"/file",
           {CutAfter(Versioned(big, {{"ETag", "\"v1\""}}), 12345),
            Versioned(changed, {{"ETag", "\"v2\""}})}}},
         "CP+F",
         changed,
         "",
         2},
        {"ResumedWhereTheServerHasAnotherLastModified",
         {{"/file",
           {CutAfter(Versioned(big, {{"Last-Modified", kLastModified}}), 12345),
            Versioned(changed, {{"Last-Modified", "Wed, 16 Nov 1994 08:00:00 GMT"}})}}},
         "CP+F",
         changed,
         kLastModified,
         2},
        {"RangeOfAnotherETagDespiteTheIfRange",
         {{"/file",
           {CutAfter(Versioned(big, {{"ETag", "\"v1\""}}), 12345),
            With(Versioned(changed, {{"ETag", "\"v2\""}}),
                 [](CannedReply& r) { r.ignoresIfRange = true; }),
            Versioned(changed, {{"ETag", "\"v2\""}})}}},
         "CP+F",
         changed,
         "",
         3},
        {"RangeOfTheSameETagButAnotherLastModified",
         {{"/file",
           {CutAfter(Versioned(big, {{"ETag", "\"v1\""}, {"Last-Modified", kLastModified}}), 12345),
            Versioned(changed,
                      {{"ETag", "\"v1\""}, {"Last-Modified", "Wed, 16 Nov 1994 08:00:00 GMT"}}),
            Versioned(changed, {{"ETag", "\"v2\""}})}}},
         "CP+F",
         changed,
         kLastModified,
         3},
        // Without a validator an If-Range could carry, nothing says which
        // version a range would be of.
        {"CutShortWithOnlyAWeakETagStartsOver",
         {{"/file",
           {CutAfter(Versioned(big, {{"ETag", "W/\"v1\""}}), 12345),
            Versioned(changed, {{"ETag", "W/\"v1\""}})}}},
         "CP+F",
         changed,
         "",
         2},
        {"CutShortWithoutValidatorsStartsOver",
         {{"/file", {CutAfter(Versioned(big, {}), 12345), Versioned(changed, {})}}},
         "CP+F",
         changed,
         "",
         2},
        {"BodyCutShortThenWholeAgain",
         {{"/file",
           {With(OkReply(big), [](CannedReply& r) { r.cutAfter = 12345; }), OkReply(big)}}},
         "CP+F",
         big,
         "",
         2},
        {"ChunkedBodyCutShortThenWholeAgain",
         {{"/file",
           {With(OkReply(big),
                 [](CannedReply& r) {
                     r.length = CannedReply::Length::Chunked;
                     r.cutAfter = 700;
                 }),
            With(OkReply(big), [](CannedReply& r) { r.length = CannedReply::Length::Chunked; })}}},
         "CP+F",
         big,
         "",
         2},
        // Ending with its connection, a body shorter than expected is broken off.
        {"CloseDelimitedBodyShorterThanExpected",
         {{"/file",
           {With(OkReply(ten), [](CannedReply& r) { r.length = CannedReply::Length::Absent; })}}},
         "CP*E",
         std::nullopt,
         "",
         3,
         1,
         11},
        {"CloseDelimitedBodyAsExpected",
         {{"/file",
           {With(OkReply(ten), [](CannedReply& r) { r.length = CannedReply::Length::Absent; })}}},
         "CP+F",
         ten,
         "",
         1,
         1,
         10},
        // A length that is no count cannot frame the body: the download fails
        // rather than take a body of a guessed size.
        {"ContentLengthBeyond63Bits",
         {{"/file", {WithContentLength(ten, "9223372036854775808")}}},
         "CE",
         std::nullopt,
         ""},
        {"ContentLengthWithTrailingCharacters",
         {{"/file", {WithContentLength(ten, "10abc")}}},
         "CE",
         std::nullopt,
         ""},
        {"NegativeContentLength",
         {{"/file", {WithContentLength(ten, "-10")}}},
         "E",
         std::nullopt,
         ""},
        {"NotFound", {{"/file", {StatusReply(404, "Not Found")}}}, "E", std::nullopt, ""},
        {"SuccessOtherThan200",
         {{"/file", {StatusReply(203, "Non-Authoritative")}}},
         "E",
         std::nullopt,
         ""},
        // Credentials come with the first request, from the proxy's address; a
        // proxy that still refuses ends the download without asking again.
        {"ProxyAuthRefused", {{"/file", {kProxyAuth, OkReply(ten)}}}, "E", std::nullopt, "", 1},
        {"CheckTimeRefused", {{"/file", {OkReply(ten)}}}, "CE", std::nullopt, "", 1, 0},
        {"RedirectFollowed",
         {{"/file", {With(CannedReply{}, [](CannedReply& r) { r.redirectTo = "/moved"; })}},
          {"/moved", {OkReply("moved body")}}},
         "CP+F",
         "moved body",
         "",
         2},
        {"StallBeyondReceiveTimeout",
         {{"/file", {With(OkReply(big), [](CannedReply& r) { r.stallAfter = 100; })}}},
         "CP*E",
         std::nullopt,
         "",
         3},
        {"HeadersNeverCome",
         {{"/file",
           {With(OkReply(ten),
                 [](CannedReply& r) { r.delayBeforeHeaders = std::chrono::hours(1); })}}},
         "E",
         std::nullopt,
         ""},
        {"BodyNeverComes",
         {{"/file",
           {With(OkReply(ten),
                 [](CannedReply& r) { r.delayBeforeBody = std::chrono::hours(1); })}}},
         "CE",
         std::nullopt,
         "",
         3},
        {"BodyOfTheExpectedHash",
         {{"/file", {OkReply(ten)}}},
         "CP+F",
         ten,
         "",
         1,
         1,
         0,
         Sha256Hex(reinterpret_cast<const uint8_t*>(ten.data()), ten.size())},
        {"BodyOfAnotherHashIsFetchedAgainThenFails",
         {{"/file", {OkReply(ten), OkReply(ten), OkReply(ten)}}},
         "CP+E",
         std::nullopt,
         "",
         3,
         1,
         0,
         Sha256Hex(reinterpret_cast<const uint8_t*>("0123456780"), 10)},
        // A body over the owner's limit is refused once its length or its bytes
        // show it, and never asked for again.
        {"LengthOverTheLimitIsRefusedUnread",
         {{"/file",
           {With(OkReply(ten),
                 [](CannedReply& r) {
                     r.length = CannedReply::Length::Declared;
                     r.declaredLength = uint64_t{1} << 30;
                 })}}},
         "CE",
         std::nullopt,
         "",
         1,
         1,
         0,
         "",
         kSizeLimit},
        {"ChunkedBodyOverTheLimitIsRefused",
         {{"/file",
           {With(OkReply(overLimit),
                 [](CannedReply& r) {
                     r.length = CannedReply::Length::Chunked;
                     r.chunkSize = 8192;
                 })}}},
         "CP*E",
         std::nullopt,
         "",
         1,
         1,
         0,
         "",
         kSizeLimit},
        {"CloseDelimitedBodyOverTheLimitIsRefused",
         {{"/file",
           {With(OkReply(overLimit),
                 [](CannedReply& r) { r.length = CannedReply::Length::Absent; })}}},
         "CP*E",
         std::nullopt,
         "",
         1,
         1,
         0,
         "",
         kSizeLimit},
        {"BodyOfTheLimitIsWhole",
         {{"/file", {OkReply(atLimit)}}},
         "CP+F",
         atLimit,
         "",
         1,
         1,
         0,
         "",
         kSizeLimit},
        {"ChunkedBodyOfTheLimitIsWhole",
         {{"/file",
           {With(OkReply(atLimit),
                 [](CannedReply& r) { r.length = CannedReply::Length::Chunked; })}}},
         "CP+F",
         atLimit,
         "",
         1,
         1,
         0,
         "",
         kSizeLimit},
        {"BodyOfAnotherHashHealsOnTheNextAttempt",
         {{"/file", {OkReply("0123456780"), OkReply(ten)}}},
         "CP+F",
         ten,
         "",
         2,
         1,
         0,
         Sha256Hex(reinterpret_cast<const uint8_t*>(ten.data()), ten.size())},
    };
}

// A body's destination that keeps what it was given. The worker alone calls it
// until the download's last notification, which the test waits for.
class RecordingSink : public BodySink {
public:
    std::error_code Append(const uint8_t* data, size_t size) override {
        body.append(reinterpret_cast<const char*>(data), size);
        return {};
    }
    std::error_code Restart() override {
        body.clear();
        return {};
    }
    void Finish() override { ++finishes; }

    std::string body;
    int finishes = 0;
};

// A sink that checks the body's hash itself, as the installer's does: the
// download asks it rather than hashing every byte again.
class HashingSink : public RecordingSink {
public:
    std::error_code Append(const uint8_t* data, size_t size) override {
        digest.Add(data, size);
        return RecordingSink::Append(data, size);
    }
    std::error_code Restart() override {
        digest.Reset();
        return RecordingSink::Restart();
    }
    const Sha256Digest* BodyDigest() const override { return &digest; }

    Sha256Digest digest;
};

// Every answer, for a body gathered in memory and for one handed to a sink.
class TransferCases : public DownloadFixture,
                      public testing::WithParamInterface<std::tuple<TransferCase, bool>> {};

TEST_P(TransferCases, NotifiesAsTheAnswerDeserves) {
    const auto& [c, toSink] = GetParam();
    for (const auto& [path, replies] : c.routes) server.Route(path, replies);
    window->checkTimeResult = c.checkTimeResult;
    const std::string url = server.Origin() + c.routes.front().first;
    const auto sink = toSink ? std::make_shared<RecordingSink>() : nullptr;

    window->DownloadFile(url, c.expectedSize, c.expectedSha256, sink, c.sizeLimit);
    ASSERT_TRUE(log->WaitForEnd(url));

    const std::string word = log->Word(url);
    EXPECT_TRUE(WordMatches(word, c.word)) << word;
    EXPECT_TRUE(AllOnWindowThread());
    EXPECT_EQ(server.Requests().size(), c.requests);
    EXPECT_TRUE(FooFiles().empty());

    int64_t lastReceived = 0;
    for (const Notification& n : log->For(url)) {
        if (n.kind == Notification::CheckTime) {
            EXPECT_EQ(n.lastModified, c.lastModified);
        }
        // A window's thread that falls behind skips to the latest count, so a step
        // may span several reads; it never repeats or goes back.
        // A body refused for its size never held more than the limit.
        if (n.kind == Notification::Progress) {
            EXPECT_GT(n.received, lastReceived);
            lastReceived = n.received;
            if (c.sizeLimit) {
                EXPECT_LE(static_cast<uint64_t>(n.received), *c.sizeLimit);
            }
        }
        if (n.kind != Notification::Finished) continue;
        ASSERT_TRUE(c.body.has_value());
        EXPECT_EQ(n.size, static_cast<int64_t>(c.body->size()));
        EXPECT_EQ(lastReceived, n.size);
        EXPECT_EQ(n.lentBody, !sink);
        if (sink) {
            EXPECT_EQ(sink->body, *c.body);
        } else {
            EXPECT_EQ(n.data, *c.body + std::string(8, '\0'));
        }
    }
    // A sink is finished exactly when its download is.
    if (sink) {
        EXPECT_EQ(sink->finishes, word.ends_with('F') ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, TransferCases,
                         testing::Combine(testing::ValuesIn(Cases()), testing::Bool()),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    (std::get<1>(row.param) ? "IntoASink" : "InMemory");
                         });

// A body the sink's digest finds of another hash is fetched again from its
// first byte, and the sink's digest starts over with it.
TEST_F(DownloadFixture, ASinkThatHashesTheBodyDecidesWhetherItIsTheOneListed) {
    const std::string ten = "0123456789";
    const std::string other = "0123456780";
    const std::string listed = Sha256Hex(reinterpret_cast<const uint8_t*>(ten.data()), ten.size());
    const struct {
        const char* path;
        std::vector<CannedReply> replies;
        const char* word;
        size_t requests;
    } cases[] = {
        {"/other-then-listed", {OkReply(other), OkReply(ten)}, "CP+F", 2},
        {"/always-other", {OkReply(other), OkReply(other), OkReply(other)}, "CP+E", 3},
    };
    for (const auto& c : cases) {
        server.Route(c.path, c.replies);
        const std::string url = server.Origin() + c.path;
        const auto sink = std::make_shared<HashingSink>();
        const size_t before = server.Requests().size();
        window->DownloadFile(url, 0, listed, sink);
        ASSERT_TRUE(log->WaitForEnd(url)) << c.path;
        EXPECT_TRUE(WordMatches(log->Word(url), c.word)) << c.path << ": " << log->Word(url);
        EXPECT_EQ(server.Requests().size() - before, c.requests) << c.path;
        if (log->Word(url).ends_with('F')) {
            EXPECT_EQ(sink->body, ten);
            EXPECT_EQ(sink->digest.Hex(), listed);
        }
    }
}

// Known and unknown lengths differ in how progress counts: the total, or 0.
TEST_F(DownloadFixture, ProgressTotalIsTheLengthOrZero) {
    server.Route("/known", {OkReply(PatternBytes(20000))});
    server.Route("/unknown", {With(OkReply(PatternBytes(20000)), [](CannedReply& r) {
                     r.length = CannedReply::Length::Absent;
                 })});
    for (const std::string path : {"/known", "/unknown"}) {
        const std::string url = server.Origin() + path;
        window->DownloadFile(url);
        ASSERT_TRUE(log->WaitForEnd(url));
        for (const Notification& n : log->For(url)) {
            if (n.kind == Notification::Progress) {
                EXPECT_EQ(n.total, path == "/known" ? 20000 : 0) << path;
            }
        }
    }
}

// A body that broke off is continued only from the version it began with, which
// the range request names by the best validator the first answer gave.
TEST_F(DownloadFixture, AResumeNamesTheVersionItContinues) {
    const std::string body = PatternBytes(20000);
    const struct {
        const char* path;
        std::vector<std::pair<std::string, std::string>> validators;
        std::string ifRange;
    } cases[] = {
        {"/strong", {{"ETag", "\"v1\""}, {"Last-Modified", kLastModified}}, "\"v1\""},
        {"/weak", {{"ETag", "W/\"v1\""}, {"Last-Modified", kLastModified}}, kLastModified},
        {"/dated", {{"Last-Modified", kLastModified}}, kLastModified},
    };
    for (const auto& c : cases) {
        server.Route(c.path, {CutAfter(Versioned(body, c.validators), 12345),
                              Versioned(body, c.validators)});
        const std::string url = server.Origin() + c.path;
        window->DownloadFile(url);
        ASSERT_TRUE(log->WaitForEnd(url)) << c.path;

        EXPECT_EQ(log->For(url).back().data, body + std::string(8, '\0')) << c.path;
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().Header("Range"), "bytes=12345-") << c.path;
        EXPECT_EQ(requests.back().Header("If-Range"), c.ifRange) << c.path;
    }
    EXPECT_EQ(server.Requests().size(), 2 * std::size(cases));
}

TEST_F(DownloadFixture, UnreachablePortGivesErrorOnly) {
    std::string origin;
    {
        testsupport::FaultServer closed;
        origin = closed.Origin();
    }
    const std::string url = origin + "/file";
    window->DownloadFile(url);
    ASSERT_TRUE(log->WaitForEnd(url));
    EXPECT_EQ(log->Word(url), "E");
}

}  // namespace
