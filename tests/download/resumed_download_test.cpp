// A plain body whose first bytes an earlier run kept, fetched through the real
// engine: the rest comes by a range from where they end, only while the server
// still has their version; a whole answer, another version or a range that
// does not fit starts the body over, and the file is never a mix of two versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/incoming_file.h"
#include "signing/sha256_digest.h"
#include "tests/download/download_fixture.h"

namespace {

using testsupport::CannedReply;

constexpr char kPath[] = "/download/world.pak";
constexpr uint64_t kKept = 1 << 20;
constexpr char kLastModified[] = "Tue, 15 Nov 1994 12:45:26 GMT";

std::string Sha256Of(const std::string& bytes) {
    return Sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

CannedReply Served(std::string body, std::vector<std::pair<std::string, std::string>> headers) {
    CannedReply reply = OkReply(std::move(body));
    reply.headers = std::move(headers);
    reply.acceptsRanges = true;
    return reply;
}

class ResumedDownload : public DownloadFixture {
protected:
    std::string Url() const { return server.Origin() + kPath; }
    std::string Target() const { return program / "world.pak"; }

    // What an earlier run left: kept bytes (the first recorded of them on the
    // disk), and a record of the answer they came from.
    PartialRecord Keep(const std::string& kept, uint64_t durable, const std::string& etag,
                       const std::string& lastModified, uint64_t length) {
        WriteFileBytes(PartialContentPath(Target()), kept);
        PartialRecord record;
        record.name = "world.pak";
        record.version = "2";
        record.url = Url();
        record.etag = etag;
        record.lastModified = lastModified;
        record.length = length;
        record.durable = durable;
        EXPECT_FALSE(record.Save(PartialRecordPath(Target())));
        return record;
    }

    // Fetches the body into the kept file; its content once installed, or
    // nothing when the download failed.
    std::optional<std::string> Fetch(const PartialRecord& record, uint64_t size,
                                     const std::string& sha256 = {}) {
        incoming = std::make_shared<IncomingFile>(Target(), sha256, std::nullopt, record);
        window->DownloadFile(Url(), size, sha256, incoming);
        if (!log->WaitForEnd(Url()) || log->Word(Url()).back() != Notification::Finished ||
            !incoming->MatchesExpectedHash() ||
            incoming->Install("veltrin").kind != WriteOutcome::Kind::Written)
            return std::nullopt;
        return ReadFileBytes(Target());
    }

    std::vector<std::optional<std::string>> RangesAsked() const {
        std::vector<std::optional<std::string>> ranges;
        for (const auto& request : server.Requests()) ranges.push_back(request.Header("Range"));
        return ranges;
    }

    TempFolder program;
    std::shared_ptr<IncomingFile> incoming;
};

TEST_F(ResumedDownload, GoesOnByARangeOnlyFromTheVersionItsBytesCameFrom) {
    const std::string body = PatternBytes(3 << 20);
    std::string other = body;
    std::reverse(other.begin(), other.end());
    const std::string strong = "\"v1\"";
    const std::optional<std::string> rest = "bytes=" + std::to_string(kKept) + "-";
    const std::optional<std::string> whole;
    struct Case {
        const char* name;
        std::vector<CannedReply> replies;
        std::string keptEtag;
        std::string keptLastModified;
        std::string installed;
        std::vector<std::optional<std::string>> ranges;  // asked for, request by request
        bool resumed;
    };
    const std::vector<Case> cases = {
        {"the same version", {Served(body, {{"ETag", strong}})}, strong, "", body, {rest}, true},
        {"the same version by its date",
         {Served(body, {{"Last-Modified", kLastModified}})},
         "",
         kLastModified,
         body,
         {rest},
         true},
        {"a whole answer: another version",
         {Served(other, {{"ETag", "\"v2\""}})},
         strong,
         "",
         other,
         {rest},
         false},
        {"a server that serves no ranges", {OkReply(body)}, strong, "", body, {rest}, false},
        {"a range of another version, the If-Range ignored",
         {[&] {
             CannedReply reply = Served(other, {{"ETag", "\"v2\""}});
             reply.ignoresIfRange = true;
             return reply;
         }()},
         strong,
         "",
         other,
         {rest, whole},
         false},
        {"a range of a body of another size",
         {[&] {
             CannedReply reply = Served(body, {{"ETag", strong}});
             reply.rangeFault = CannedReply::RangeFault::WrongTotal;
             return reply;
         }()},
         strong,
         "",
         body,
         {rest, whole},
         false},
        {"a range the server cannot satisfy",
         {[&] {
             CannedReply reply = Served(body, {{"ETag", strong}});
             reply.rangeFault = CannedReply::RangeFault::Unsatisfiable;
             return reply;
         }()},
         strong,
         "",
         body,
         {rest, whole},
         false},
        {"bytes kept without a validator",
         {Served(body, {{"ETag", "W/\"v1\""}})},
         "W/\"v1\"",
         "",
         body,
         {whole},
         false},
        {"the rest cut short, then given",
         {[&] {
              CannedReply reply = Served(body, {{"ETag", strong}});
              reply.cutAfter = 5000;
              return reply;
          }(),
          Served(body, {{"ETag", strong}})},
         strong,
         "",
         body,
         {rest, "bytes=" + std::to_string(kKept + 5000) + "-"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route(kPath, c.replies);
        const size_t before = server.Requests().size();
        const PartialRecord record = Keep(body.substr(0, kKept) + "bytes past the record", kKept,
                                          c.keptEtag, c.keptLastModified, body.size());

        const std::optional<std::string> installed = Fetch(record, body.size());

        ASSERT_TRUE(installed);
        EXPECT_TRUE(*installed == c.installed) << "a mix of versions, or bytes not on record";
        EXPECT_EQ(incoming->Resumed(), c.resumed);
        std::vector<std::optional<std::string>> ranges = RangesAsked();
        ranges.erase(ranges.begin(), ranges.begin() + static_cast<ptrdiff_t>(before));
        EXPECT_EQ(ranges, c.ranges);
        // Counted as they came: the rest of the body, or the whole one.
        EXPECT_EQ(log->reports[Url()].bytes, c.resumed ? body.size() - kKept : c.installed.size());
        EXPECT_FALSE(PathExists(PartialContentPath(Target())));
        EXPECT_FALSE(PathExists(PartialRecordPath(Target())));
        log->entries.clear();
    }
}

// A resumed body is checked as a whole one is: kept bytes that are not the ones
// the release lists fail the hash, and the body comes again whole.
TEST_F(ResumedDownload, KeptBytesThatFailTheHashAreFetchedAgainWhole) {
    const std::string body = PatternBytes(3 << 20);
    server.Route(kPath, {Served(body, {{"ETag", "\"v1\""}})});
    std::string damaged = body.substr(0, kKept);
    damaged[1000] ^= 1;
    const PartialRecord record = Keep(damaged, kKept, "\"v1\"", "", body.size());

    const std::optional<std::string> installed = Fetch(record, body.size(), Sha256Of(body));

    ASSERT_TRUE(installed);
    EXPECT_TRUE(*installed == body);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_TRUE(server.Requests()[0].Header("Range"));
    EXPECT_FALSE(server.Requests()[1].Header("Range")) << "the second attempt starts over";
    EXPECT_EQ(log->reports[Url()].retries, 1);
    EXPECT_NE(log->reports[Url()].failure.find("SHA-256"), std::string::npos);
}

// A download that breaks off for good keeps what it brought, recorded, for the
// run after; the record names the answer the bytes came from.
TEST_F(ResumedDownload, ADownloadThatBreaksOffForGoodKeepsItsBytesRecorded) {
    const std::string body = PatternBytes(6 << 20);
    CannedReply cut = Served(body, {{"ETag", "\"v1\""}});
    cut.cutAfter = 4 << 20;
    CannedReply refused = OkReply("gone");
    refused.status = 503;
    refused.reason = "Service Unavailable";
    server.Route(kPath, {cut, refused});
    PartialRecord record;
    record.name = "world.pak";
    record.version = "2";
    record.url = Url();

    EXPECT_FALSE(Fetch(record, body.size()));
    incoming.reset();

    EXPECT_EQ(log->reports[Url()].status, "503");
    EXPECT_EQ(log->reports[Url()].failure, "HTTP 503");
    const std::optional<PartialRecord> kept = PartialRecord::Load(PartialRecordPath(Target()));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->etag, "\"v1\"");
    EXPECT_EQ(kept->length, body.size());
    EXPECT_GT(kept->durable, 0u);
    EXPECT_LE(kept->durable, uint64_t{4} << 20);
    const std::string content = ReadFileBytes(PartialContentPath(Target()));
    EXPECT_GE(content.size(), kept->durable);
    EXPECT_TRUE(content.substr(0, kept->durable) == body.substr(0, kept->durable));
    EXPECT_FALSE(PathExists(Target()));
}

}  // namespace
