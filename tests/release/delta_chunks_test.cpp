// Content-defined chunks, their index, and the plan of what an update fetches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "release/chunk_index.h"
#include "release/chunk_index_bounds.h"
#include "release/content_chunker.h"
#include "release/delta_plan.h"

namespace {

// The standard fixes the output of mt19937_64 for a given seed, so the content, and with it the
// cuts, is the same on each run. Each byte keeps the low 8 bits of one draw.
std::string Random(size_t size, unsigned seed) {
    std::mt19937_64 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

// The lengths of the chunks of a whole content, in order.
std::vector<size_t> ChunkLengthsOf(std::string_view content) {
    ContentChunker chunker;
    std::vector<size_t> lengths;
    const auto* data = reinterpret_cast<const uint8_t*>(content.data());
    size_t left = content.size();
    // FindEnd gives the distance from data to the end of the open chunk, or nothing once the bytes
    // handed in hold no further cut. With the whole content handed in at once, that distance is
    // the chunk's full length.
    while (const std::optional<size_t> end = chunker.FindEnd(data, left)) {
        lengths.push_back(*end);
        data += *end;
        left -= *end;
    }
    // What follows the last cut is a chunk too, unless the content ended exactly on a cut.
    if (chunker.PendingLength() > 0) lengths.push_back(chunker.PendingLength());
    return lengths;
}

std::vector<std::string> ChunksOf(const std::string& content) {
    std::vector<std::string> chunks;
    size_t offset = 0;
    for (size_t length : ChunkLengthsOf(content)) {
        chunks.push_back(content.substr(offset, length));
        offset += length;
    }
    return chunks;
}

TEST(ContentChunker, CutsWithinBoundsAroundTheAverageAndAlikeEveryTime) {
    const std::string content = Random(16 << 20, 7);
    const std::vector<size_t> lengths = ChunkLengthsOf(content);
    uint64_t sum = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        // The last chunk ends with the content, not at a cut, so it may be shorter than the
        // minimum.
        if (i + 1 < lengths.size()) {
            EXPECT_GE(lengths[i], ContentChunker::kMinChunk) << i;
        }
        EXPECT_LE(lengths[i], ContentChunker::kMaxChunk) << i;
        sum += lengths[i];
    }
    EXPECT_EQ(sum, content.size());
    const double average = static_cast<double>(sum) / static_cast<double>(lengths.size());
    // The range is wide because the cuts depend on the content. With an average of 64 KiB it runs
    // from 48 KiB to 96 KiB, and 16 MiB gives about 256 chunks to average over.
    EXPECT_GT(average, ContentChunker::kAverageChunk * 0.75);
    EXPECT_LT(average, ContentChunker::kAverageChunk * 1.5);
    EXPECT_EQ(ChunkLengthsOf(content), lengths);
}

TEST(ContentChunker, FindsTheSameCutsWhateverPiecesTheContentArrivesIn) {
    const std::string content = Random(3 << 20, 8);
    for (size_t piece : {size_t{1} << 20, size_t{4096}, size_t{12345}}) {
        ContentChunker chunker;
        std::vector<size_t> lengths;
        // The bytes of the open chunk that came in earlier pieces. FindEnd counts from the start
        // of what it is handed, so they are added: for a chunk of 100000 bytes that begins with a
        // 4096-byte piece, 24 pieces leave 98304 here and the next call returns 1696.
        size_t current = 0;
        for (size_t at = 0; at < content.size(); at += piece) {
            const auto* data = reinterpret_cast<const uint8_t*>(content.data()) + at;
            size_t left = std::min(piece, content.size() - at);
            while (const auto end = chunker.FindEnd(data, left)) {
                lengths.push_back(current + *end);
                current = 0;
                data += *end;
                left -= *end;
            }
            current += left;
        }
        // PendingLength counts from the last cut across the pieces, so current is not added to it.
        lengths.push_back(chunker.PendingLength());
        EXPECT_EQ(lengths, ChunkLengthsOf(content)) << piece;
    }
}

// Content with runs of one byte value (a zeroed region, as archives hold) is cut
// at the maximum, and the cuts after it still resynchronise.
TEST(ContentChunker, CutsUniformRunsAtTheMaximum) {
    const std::string content = std::string(1 << 20, '\0') + Random(1 << 20, 9);
    const std::vector<size_t> lengths = ChunkLengthsOf(content);
    // The maximum is 256 KiB, so four chunks cover the 1 MiB of zeros exactly and the fifth starts
    // at the random bytes.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lengths[i], ContentChunker::kMaxChunk);
}

struct Edit {
    const char* name;
    // Takes the content by value, so each edit starts from its own copy of the unedited bytes.
    std::string (*apply)(std::string content);
};

const Edit kEdits[] = {
    {"overwrite", [](std::string c) { return c.replace(3'000'000, 5000, Random(5000, 1)); }},
    {"insert", [](std::string c) { return c.insert(3'000'000, Random(777, 2)); }},
    {"delete", [](std::string c) { return c.erase(3'000'000, 4321); }},
    {"insert at start", [](std::string c) { return c.insert(0, Random(10, 3)); }},
    {"delete at end", [](std::string c) { return c.erase(c.size() - 100000); }},
    {"three scattered",
     [](std::string c) {
         // These positions count in the already edited string: after the insert and the erase it
         // has 8318609 bytes, so 6'000'000 is still inside.
         c.insert(1'000'000, "x");
         c.erase(4'000'000, 70000);
         return c.replace(6'000'000, 10, Random(10, 4));
     }},
};

// An edit changes the chunks around it only: the rest survive, wherever they
// moved to.
TEST(ContentChunker, MostChunksSurviveAnEdit) {
    const std::string before = Random(8 << 20, 10);
    const std::vector<std::string> old = ChunksOf(before);
    const std::set<std::string> kept(old.begin(), old.end());
    for (const Edit& edit : kEdits) {
        const std::vector<std::string> now = ChunksOf(edit.apply(before));
        // Chunks are compared by their bytes, not their position, so one that only moved is not
        // lost. 8 MiB makes about 128 chunks, of which at most 6 may be new.
        const size_t lost = static_cast<size_t>(std::count_if(
            now.begin(), now.end(), [&](const std::string& c) { return !kept.contains(c); }));
        EXPECT_LE(lost, 6u) << edit.name << ": " << lost << " of " << now.size();
    }
}

ChunkIndex SampleIndex() {
    ChunkIndex index;
    index.contentLength = 100000 + 70000 + 5;
    index.contentSha256.fill(0xAB);
    index.firstChunkOffset = 6;
    // The second and third chunk store more bytes than their content, as compression can do with
    // data that does not shrink. The stored lengths add up to 74019, so after the 6 bytes in front
    // the chunks end at 74025.
    index.chunks = {{100000, 4000, {}}, {70000, 70010, {}}, {5, 9, {}}};
    for (size_t i = 0; i < index.chunks.size(); ++i)
        index.chunks[i].hash.fill(static_cast<uint8_t>(i + 1));
    return index;
}

std::optional<ChunkIndex> Decode(const std::string& bytes) {
    return DecodeChunkIndex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The sample's chunks' bytes in the payload.
constexpr uint64_t kSampleStored = 4000 + 70010 + 9;
constexpr uint64_t kLargestBody = std::numeric_limits<int64_t>::max();

TEST(ChunkIndex, RoundTripsAndIsSmall) {
    const ChunkIndex index = SampleIndex();
    const std::string encoded = EncodeChunkIndex(index);
    EXPECT_EQ(Decode(encoded), index);
    // 40 bytes per chunk of 64 KiB on average.
    EXPECT_EQ(encoded.size(), 60u + 3 * 40 + 32);
    ChunkIndex endingLast = index;
    // The highest offset that still decodes: the last chunk ends exactly at kLargestBody. One more
    // is refused in RefusesChunksThatCannotBe.
    endingLast.firstChunkOffset = kLargestBody - kSampleStored;
    EXPECT_EQ(Decode(EncodeChunkIndex(endingLast)), endingLast);
}

TEST(ChunkIndex, RefusesEveryTruncationAndEveryChangedByte) {
    const std::string encoded = EncodeChunkIndex(SampleIndex());
    for (size_t length = 0; length < encoded.size(); ++length)
        EXPECT_FALSE(Decode(encoded.substr(0, length))) << length;
    EXPECT_FALSE(Decode(encoded + "x"));
    for (size_t at = 0; at < encoded.size(); ++at) {
        std::string tampered = encoded;
        // Flipping one bit makes sure the byte really changes, whatever its value.
        tampered[at] = static_cast<char>(tampered[at] ^ 0x10);
        EXPECT_FALSE(Decode(tampered)) << at;
    }
}

// An index whose own checksum holds but whose numbers cannot be a chunker's.
TEST(ChunkIndex, RefusesChunksThatCannotBe) {
    struct Case {
        const char* name;
        void (*spoil)(ChunkIndex&);
    };
    const Case cases[] = {
        {"lengths add up to more", [](ChunkIndex& i) { i.contentLength -= 1; }},
        {"empty chunk", [](ChunkIndex& i) { i.chunks[2].contentLength = 0; }},
        {"chunk over the maximum",
         [](ChunkIndex& i) { i.chunks[1].contentLength = ContentChunker::kMaxChunk + 1; }},
        {"no stored bytes", [](ChunkIndex& i) { i.chunks[0].storedLength = 0; }},
        {"huge stored length", [](ChunkIndex& i) { i.chunks[0].storedLength = 0xFFFFFFFF; }},
        {"bytes ending past the largest body",
         [](ChunkIndex& i) { i.firstChunkOffset = kLargestBody - kSampleStored + 1; }},
        {"a first offset whose chunks wrap past 2^64",
         [](ChunkIndex& i) { i.firstChunkOffset = UINT64_MAX - 4000; }},
        {"a first offset of 2^64 - 1", [](ChunkIndex& i) { i.firstChunkOffset = UINT64_MAX; }},
    };
    for (const Case& c : cases) {
        // The numbers are spoiled before encoding, so the checksum is made over them and cannot be
        // what refuses them. In the wrapping case, UINT64_MAX - 4000 plus 74019 gives 70018 modulo
        // 2^64, which would pass a plain end check.
        ChunkIndex index = SampleIndex();
        c.spoil(index);
        EXPECT_FALSE(Decode(EncodeChunkIndex(index))) << c.name;
    }
}

// An index of these chunks after offset, its content their sum.
ChunkIndex IndexOf(uint64_t offset, const std::vector<ChunkEntry>& chunks) {
    ChunkIndex index;
    index.firstChunkOffset = offset;
    index.chunks = chunks;
    for (const ChunkEntry& chunk : chunks) index.contentLength += chunk.contentLength;
    return index;
}

std::vector<ChunkEntry> Times(size_t count, uint32_t contentLength, uint32_t storedLength) {
    return std::vector<ChunkEntry>(count, ChunkEntry{contentLength, storedLength, {}});
}

// What an index may make is bounded by the payload its item names, whatever
// the index's own numbers say; the same chunk named thousands of times (its
// hash does not matter here) is the index that would fill the disk.
TEST(ChunkIndexBounds, AnIndexMakesNoMoreThanItsPayloadCould) {
    constexpr uint32_t kMax = ContentChunker::kMaxChunk;
    const std::vector<ChunkEntry> plain = {{100000, 100000, {}}, {70000, 70000, {}}, {5, 5, {}}};
    const ChunkIndex compressed = SampleIndex();
    const uint64_t compressedEnd = 6 + kSampleStored;
    // A content one chunk over 4 GiB, of chunks that do not compress.
    const ChunkIndex overDeclarable = IndexOf(6, Times(16385, kMax, kMax));
    // 16383 chunks of 256 KiB stay one chunk below 4 GiB, and 16385 go one past it, so the two
    // cases lie on either side of the limit.
    const ChunkIndex underDeclarable = IndexOf(6, Times(16383, kMax, kMax));
    struct Case {
        const char* name;
        ChunkIndex index;
        // A plain payload is the content itself, so its chunks start at 0, store as many bytes as
        // they hold and end exactly at the size: 170005 fits, 170004 and 170006 do not. In a
        // compressed one the chunks may end earlier, so 74025 fits and 74024 does not. A size of 0
        // means the item gives none, and nothing fits it.
        IndexedPayload payload;
        bool fits;
    };
    // Deflate makes at most about 1032 bytes from one, so 255 stored bytes can give 263160 and
    // cover a 262144-byte chunk, while 254 give 262128 and fall short. The plain case of 99999 and
    // 70001 stored bytes keeps the right sum, so only a check of each chunk finds it.
    const Case cases[] = {
        {"a plain payload covered exactly", IndexOf(0, plain), {false, 170005}, true},
        {"a plain item without its size", IndexOf(0, plain), {false, 0}, false},
        {"a plain content short of its payload", IndexOf(0, plain), {false, 170006}, false},
        {"a plain content past its payload", IndexOf(0, plain), {false, 170004}, false},
        {"a plain payload's chunks after its start", IndexOf(6, plain), {false, 170005}, false},
        {"a plain chunk whose bytes are not its content",
         IndexOf(0, {{100000, 99999, {}}, {70000, 70001, {}}, {5, 5, {}}}),
         {false, 170005},
         false},
        {"a held chunk named 6500 times for a plain item",
         IndexOf(0, Times(6500, 16384, 16384)),
         {false, 20480},
         false},
        {"a compressed payload with room after its chunks",
         compressed,
         {true, compressedEnd + 10},
         true},
        {"chunks ending where the payload ends", compressed, {true, compressedEnd}, true},
        {"chunks ending past the payload", compressed, {true, compressedEnd - 1}, false},
        {"a compressed item without its size", compressed, {true, 0}, false},
        {"a first chunk past the payload", IndexOf(80000, compressed.chunks), {true, 75000}, false},
        {"a first offset that wraps past 2^64",
         IndexOf(UINT64_MAX - 10, compressed.chunks),
         {true, UINT64_MAX},
         false},
        {"a held chunk named 6500 times for a compressed item",
         IndexOf(6, Times(6500, 16384, 16400)),
         {true, 20500},
         false},
        {"a chunk deflate can make of its bytes",
         IndexOf(6, Times(1, kMax, 255)),
         {true, 300},
         true},
        {"a chunk beyond what deflate makes of its bytes",
         IndexOf(6, Times(1, kMax, 254)),
         {true, 300},
         false},
        {"content a header can declare", underDeclarable, {true, 6 + 16383ull * kMax + 10}, true},
        {"content past what a header can declare",
         overDeclarable,
         {true, 6 + 16385ull * kMax + 10},
         false},
        {"the same content served plain",
         IndexOf(0, overDeclarable.chunks),
         {false, 16385ull * kMax},
         true},
    };
    for (const Case& c : cases) EXPECT_EQ(IndexFitsPayload(c.index, c.payload), c.fits) << c.name;
}

TEST(DeltaPlan, FetchesMissingChunksAsFewJoinedRanges) {
    // Eight chunks of 40 KiB stored bytes each after a 6-byte header; a join
    // covers one chunk between two missing ones, not two (80 KiB >= 64 KiB).
    ChunkIndex index;
    index.firstChunkOffset = 6;
    for (uint8_t i = 0; i < 8; ++i) {
        ChunkEntry chunk{50000, 40 << 10, {}};
        // The hash carries the chunk's number, which lets the predicate below look up its
        // character in missing.
        chunk.hash.fill(i);
        index.chunks.push_back(chunk);
    }
    const uint64_t s = 40 << 10;
    struct Case {
        const char* missing;  // '1' per chunk the player lacks
        std::vector<ByteRange> ranges;
        const char* fetched;
    };
    // In "10100000" the gap is 40960 bytes, under the 65536 limit, so chunks 0 to 2 become one
    // range and chunk 1 is fetched although the player has it. In "10010000" the gap is 81920, so
    // a second range starts at 6 + 3 * 40960 = 122886.
    const Case cases[] = {
        {"00000000", {}, "00000000"},
        {"11111111", {{6, 8 * s}}, "11111111"},
        {"10100000", {{6, 3 * s}}, "11100000"},
        {"10010000", {{6, s}, {6 + 3 * s, s}}, "10010000"},
        {"01000011", {{6 + s, s}, {6 + 6 * s, 2 * s}}, "01000011"},
        {"10101001", {{6, 5 * s}, {6 + 7 * s, s}}, "11111001"},
    };
    for (const Case& c : cases) {
        const DeltaPlan plan =
            PlanDelta(index, [&](const ChunkHash& hash) { return c.missing[hash[0]] == '0'; });
        EXPECT_EQ(plan.ranges, c.ranges) << c.missing;
        std::string fetched;
        for (bool f : plan.fetched) fetched += f ? '1' : '0';
        EXPECT_EQ(fetched, c.fetched) << c.missing;
    }
}

}  // namespace
