// Bodies beyond 4 GiB: game archives are this large. Their length, progress and
// finished size travel whole, past 2^31 and 2^32, and every byte reaches the sink
// in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "download/body_sink.h"
#include "tests/download/download_fixture.h"

namespace {

using testsupport::CannedReply;

// A sink that keeps no byte: it counts them and compares each with the repeated
// pattern the server sends, so a dropped, doubled or misplaced piece shows.
class PatternCheckingSink : public BodySink {
public:
    explicit PatternCheckingSink(std::string pattern) : m_pattern(std::move(pattern)) {}

    std::error_code Append(const uint8_t* data, size_t size) override {
        while (size > 0) {
            const size_t at = static_cast<size_t>(count % m_pattern.size());
            const size_t piece = std::min(size, m_pattern.size() - at);
            if (std::memcmp(data, m_pattern.data() + at, piece) != 0) ++mismatches;
            count += piece;
            data += piece;
            size -= piece;
        }
        return {};
    }
    std::error_code Restart() override {
        ++restarts;
        count = 0;
        return {};
    }
    void Finish() override { ++finishes; }

    uint64_t count = 0;
    int mismatches = 0;
    int restarts = 0;
    int finishes = 0;

private:
    const std::string m_pattern;
};

TEST_F(DownloadFixture, ABodyBeyond4GiBIsHandedOverWhole) {
    constexpr uint64_t k2Pow31 = uint64_t{1} << 31;
    constexpr uint64_t k2Pow32 = uint64_t{1} << 32;
    // An odd period, so the pattern's seams fall anywhere in the reads.
    const std::string pattern = PatternBytes((1u << 20) + 7);
    CannedReply reply = OkReply(pattern);
    reply.repeats = k2Pow32 / pattern.size() + 1;
    const uint64_t length = pattern.size() * reply.repeats;
    ASSERT_GT(length, k2Pow32);
    server.Route("/archive.pak", {reply});
    const std::string url = server.Origin() + "/archive.pak";
    const auto sink = std::make_shared<PatternCheckingSink>(pattern);

    window->DownloadFile(url, length, "", sink);
    ASSERT_TRUE(log->WaitForEnd(url, std::chrono::minutes(10)));

    EXPECT_TRUE(WordMatches(log->Word(url), "CP+F")) << log->Word(url);
    EXPECT_EQ(server.Requests().size(), 1u) << "the body was fetched more than once";
    int64_t lastReceived = 0;
    bool past2Pow31 = false;
    for (const Notification& n : log->For(url)) {
        if (n.kind == Notification::Progress) {
            EXPECT_EQ(n.total, static_cast<int64_t>(length));
            ASSERT_GT(n.received, lastReceived);
            lastReceived = n.received;
            past2Pow31 = past2Pow31 || (n.received > static_cast<int64_t>(k2Pow31) &&
                                        n.received < static_cast<int64_t>(k2Pow32));
        }
        if (n.kind == Notification::Finished) {
            EXPECT_EQ(n.size, static_cast<int64_t>(length));
            EXPECT_FALSE(n.lentBody);
        }
    }
    EXPECT_TRUE(past2Pow31) << "no progress between 2^31 and 2^32 bytes";
    EXPECT_EQ(lastReceived, static_cast<int64_t>(length));
    EXPECT_EQ(sink->count, length);
    EXPECT_EQ(sink->mismatches, 0);
    EXPECT_EQ(sink->restarts, 0);
    EXPECT_EQ(sink->finishes, 1);
}

}  // namespace
