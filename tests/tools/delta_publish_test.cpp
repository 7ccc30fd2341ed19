// Large files published in chunks: payloads every updater reads whole, whose
// chunks also stand alone, an index beside them, and a summary that tells what
// an update fetches.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <utility>

#include "release/chunk_index.h"
#include "release/compressed_payload.h"
#include "tests/tools/publisher_fixture.h"
#include "tools/publish/publish_options.h"
#include "tools/publish/publisher.h"

namespace {

constexpr char kLobby[] = "QuilloGameCenter.exe";
constexpr char kArchive[] = "data/world.pak";

// Half bytes that do not compress, half text that does.
std::string Archive(size_t size, unsigned seed = 1) {
    // With an odd size the text half takes the extra byte. The seed changes only the random half,
    // so two archives of one size differ in their first half alone.
    return RandomBytes(size / 2, seed) + CompressibleText(size - size / 2);
}

// The content of a chunk's bytes taken alone: raw deflate for a compressed
// payload, the bytes themselves for a plain one.
std::optional<std::string> InflateAlone(const std::string& stored, size_t contentLength) {
    // The buffer has exactly the length the index claims, so a chunk that inflates to more or to
    // less is caught by the avail_in and avail_out checks below.
    std::string content(contentLength, '\0');
    z_stream stream{};
    // Negative window bits select raw deflate: a piece cut from the middle of a zlib stream
    // carries neither its header nor its checksum. The window starts empty, so a chunk that refers
    // back to bytes of an earlier chunk fails here with a data error.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
    stream.avail_in = static_cast<uInt>(stored.size());
    stream.next_out = reinterpret_cast<Bytef*>(content.data());
    stream.avail_out = static_cast<uInt>(content.size());
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    // Z_STREAM_END is not accepted, so the bytes of a chunk must not include the stream's final
    // block. Z_BUF_ERROR only says that no further progress was possible; the two counters decide
    // whether the chunk was used up and the content filled.
    const bool whole =
        (result == Z_OK || result == Z_BUF_ERROR) && stream.avail_in == 0 && stream.avail_out == 0;
    inflateEnd(&stream);
    return whole ? std::optional(content) : std::nullopt;
}

std::optional<ChunkIndex> IndexIn(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    return DecodeChunkIndex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The line of a summary that tells what an update fetches, in the form a real
// publish writes it.
std::string UpdateLine(std::string summary) {
    // Applied in this order, the pairs turn "would be cut into chunks (1 to write)" into "is cut
    // into chunks (1 written this time)", so both kinds of summary can be compared as strings.
    const std::pair<std::string, std::string> dryToReal[] = {
        {"would be", "is"}, {"would fetch", "fetches"}, {"to write)", "written this time)"}};
    for (const auto& [dry, real] : dryToReal)
        for (size_t at = summary.find(dry); at != std::string::npos;
             at = summary.find(dry, at + real.size()))
            summary.replace(at, dry.size(), real);
    const size_t at = summary.find("cut into chunks");
    // Two summaries without the phrase would compare equal as empty lines. The caller therefore
    // also checks how the real line begins.
    if (at == std::string::npos) return "";
    const size_t start = summary.rfind('\n', at);
    const size_t begin = start == std::string::npos ? 0 : start + 1;
    // When the line is the last and has no newline, find gives npos and the count is huge; substr
    // cuts it at the end of the text.
    return summary.substr(begin, summary.find('\n', at) - begin);
}

class DeltaPublish : public PublisherFixture, public testing::Test {
protected:
    // Ten bytes, far below the chunking thresholds used here, so this file never adds to the
    // counts of chunked files that the tests expect.
    void SetUp() override { Put(kLobby, "#!/bin/sh\n"); }
};

TEST_F(DeltaPublish, EachChunkOfEitherPayloadStandsAloneAndTheWholeReadsAsBefore) {
    // 12 MiB lies above the default threshold of 8 MiB, so the archive is chunked without
    // --delta-above.
    const std::string content = Archive(12 << 20);
    Put(kArchive, content);
    struct Case {
        const char* compress;
        const char* payload;
    };
    // Both cases publish into the same server folder, so the second also covers the change from a
    // compressed payload to a plain one.
    for (const Case& c : {Case{"always", "data/world.pak.zlib"}, Case{"never", kArchive}}) {
        SCOPED_TRACE(c.compress);
        const PublisherRun run = Publish({"--compress", c.compress});
        ASSERT_EQ(run.status, kPublished) << run.err;
        const std::string payload = ReadFileBytes(ServerFile(c.payload));
        const bool compressed = std::string(c.compress) == "always";
        // An updater that knows nothing of chunks reads the payload as ever.
        if (compressed) {
            const std::optional<std::string> whole =
                InflatePayload(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
            ASSERT_TRUE(whole);
            EXPECT_TRUE(*whole == content);
        } else {
            EXPECT_TRUE(payload == content);
        }

        const std::string manifest = ReadFileBytes(ServerFile("update.xml"));
        // The index keeps the .zlib.chunks name even when the payload is served plain, so both
        // cases look for the same file.
        EXPECT_NE(manifest.find("chunkindex=\"data/world.pak.zlib.chunks\""), std::string::npos);
        const std::optional<ChunkIndex> index = IndexIn(ServerFile("data/world.pak.zlib.chunks"));
        ASSERT_TRUE(index);
        // For 12 MiB, which is 12,582,912 bytes, the index may take at most 12,582 bytes.
        EXPECT_LE(ReadFileBytes(ServerFile("data/world.pak.zlib.chunks")).size(),
                  content.size() / 1000);
        EXPECT_EQ(index->contentLength, content.size());
        // Entries hold lengths and no positions. Both offsets are running sums: stored walks the
        // payload from the first chunk on, offset walks the content. One wrong length would shift
        // every later chunk, which is why the checks on the bytes end the test at once.
        uint64_t stored = index->firstChunkOffset;
        uint64_t offset = 0;
        for (const ChunkEntry& chunk : index->chunks) {
            const std::string bytes = payload.substr(stored, chunk.storedLength);
            const std::optional<std::string> alone =
                compressed ? InflateAlone(bytes, chunk.contentLength) : bytes;
            ASSERT_TRUE(alone) << offset;
            // Compared inside ASSERT_TRUE so that a failure prints the offset and not the chunk's
            // bytes.
            ASSERT_TRUE(*alone == content.substr(offset, chunk.contentLength)) << offset;
            EXPECT_EQ(ChunkHashOf(reinterpret_cast<const uint8_t*>(alone->data()), alone->size()),
                      chunk.hash);
            stored += chunk.storedLength;
            offset += chunk.contentLength;
        }
        // The chunks must reach the end of the content; the loop alone would also pass with the
        // last ones left out.
        EXPECT_EQ(offset, content.size());
    }
}

TEST_F(DeltaPublish, ChunksFilesFromTheThresholdOnAndDropsIndexesNoLongerListed) {
    // 3 MiB lies above the 2M threshold and the 1 MiB of small.dat below it, so just one of the
    // two gets an index.
    Put(kArchive, Archive(3 << 20));
    Put("small.dat", Archive(1 << 20, 2));
    ASSERT_EQ(Publish({"--delta-above", "2M"}).status, kPublished);
    EXPECT_TRUE(PathExists(ServerFile("data/world.pak.zlib.chunks")));
    EXPECT_FALSE(PathExists(ServerFile("small.dat.zlib.chunks")));

    // The same release published without chunks is a change of form: written
    // again, and its old index goes.
    const PublisherRun unchunked = Publish({"--delta-above", "0"});
    ASSERT_EQ(unchunked.status, kPublished) << unchunked.err;
    // Only the archive changes form. The two files that had no index are kept, though the options
    // differ.
    EXPECT_NE(unchunked.out.find("1 written (1 changed, 0 new)"), std::string::npos)
        << unchunked.out;
    EXPECT_FALSE(PathExists(ServerFile("data/world.pak.zlib.chunks")));
    EXPECT_EQ(ReadFileBytes(ServerFile("update.xml")).find("chunkindex"), std::string::npos);
}

// An update from the previous release costs a few ranges, whether the previous
// release was chunked or not; the dry run tells the same as the publish.
TEST_F(DeltaPublish, TheSummaryTellsWhatAnUpdateFetchesAndTheDryRunAgrees) {
    std::string content = Archive(16 << 20);
    Put(kArchive, content);
    // "0" makes the previous release one without chunks, "8M" one with them. The publishes below
    // use the default threshold, so the new release is chunked in both passes.
    for (const char* previous : {"0", "8M"}) {
        SCOPED_TRACE(previous);
        ASSERT_EQ(Publish({"--delta-above", previous}).status, kPublished);
        std::string edited = content;
        // These 14 bytes go into the random half, which ends at 8,388,608, and shift all that
        // follows. Chunks cut at fixed offsets would all differ from here on, and the limit of
        // 1024 KiB below would not hold.
        edited.insert(5'000'000, "inserted bytes");
        // This edit lies in the text half and keeps the length, so it shifts nothing.
        edited.replace(12'000'000, 3000, RandomBytes(3000, 9));
        Put(kArchive, edited);

        // The dry run has to come first: after the real publish, the edited release would itself
        // be the previous one.
        const PublisherRun dry = Publish({"--dry-run"});
        ASSERT_EQ(dry.status, kPublished) << dry.err;
        const PublisherRun real = Publish();
        ASSERT_EQ(real.status, kPublished) << real.err;
        EXPECT_EQ(UpdateLine(dry.out), UpdateLine(real.out)) << dry.out;

        const std::string line = UpdateLine(real.out);
        const std::string expected =
            "1 file is cut into chunks (1 written this time). An update from the previous "
            "release fetches ";
        double kibibytes = 0;
        int requests = 0;
        // Searching backwards from position 0 can match only there, so this tests for a prefix. It
        // must hold before sscanf skips that many characters.
        ASSERT_EQ(line.rfind(expected, 0), 0u) << real.out;
        ASSERT_EQ(std::sscanf(line.c_str() + expected.size(), "%lf KiB in %d requests", &kibibytes,
                              &requests),
                  2)
            << line;
        // Two edits: the index and at most two ranges of a few chunks each.
        EXPECT_LT(kibibytes, 1024.0) << line;
        EXPECT_LE(requests, 3) << line;
        // The next pass needs the unedited archive as its previous release.
        Put(kArchive, content);
    }
}

TEST(DeltaPublishOptions, ReadsTheThresholdAsASize) {
    struct Case {
        const char* text;
        std::optional<uint64_t> size;
    };
    // Suffixes count in powers of 1024, so "8M" is 8 × 1,048,576 = 8,388,608. The last number
    // exceeds 64 bits even before its suffix is applied and must be refused, not wrapped.
    const Case cases[] = {{"0", 0},
                          {"8388608", 8 << 20},
                          {"512K", 512 << 10},
                          {"8M", 8 << 20},
                          {"1GiB", 1 << 30},
                          {"-1", std::nullopt},
                          {"8X", std::nullopt},
                          {"", std::nullopt},
                          {"99999999999999999999G", std::nullopt}};
    for (const Case& c : cases) {
        const auto parsed = ParsePublishOptions({"--delta-above", c.text, "release", "server"});
        const auto* options = std::get_if<PublishOptions>(&parsed);
        // A refused size leaves the result holding something other than PublishOptions, so get_if
        // gives null.
        EXPECT_EQ(options != nullptr, c.size.has_value()) << c.text;
        if (options && c.size) {
            EXPECT_EQ(options->deltaAbove, *c.size) << c.text;
        }
    }
    const auto defaults = ParsePublishOptions({"release", "server"});
    EXPECT_EQ(std::get<PublishOptions>(defaults).deltaAbove, uint64_t{8} << 20);
}

}  // namespace
