// Chunk indexes as the server sends them, beside a large file's payload. The
// input is the index. It is decoded as it stands, and once more with its
// checksum made to hold, so that changed numbers reach past the checksum; the
// second one then drives a delta update of a file whose old version is in a
// scratch folder, from the real payloads of its new version, the ranges served
// as a server would and the whole payload whenever the delta path gives up.
// Beyond the sanitizers' findings, the target checks that a decoded index
// encodes back to its bytes, that the plan fetches exactly the chunks the player
// lacks in ranges that lie apart inside the payload, that whatever the index
// says the file installed is either the payload's content or, made from ranges,
// the content the index names, that nothing stays behind, and, through a limit
// on the size of every file, that no index makes the updater write far more
// than the file.
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_folder.h"
#include "release/chunk_index.h"
#include "release/delta_plan.h"
#include "release/held_chunks.h"
#include "session/incoming_file.h"
#include "signing/sha256_digest.h"
#include "tools/publish/payload_writer.h"

namespace {

constexpr size_t kContentSize = 512 << 10;
// Far above every file of the release, far below what a runaway index writes.
constexpr rlim_t kLargestFile = rlim_t{64} << 20;
constexpr size_t kChecksumSize = 32;

// 64-bit linear congruential steps: fuzz/make_chunk_index_seeds.py draws the same.
class Draw {
public:
    explicit Draw(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        m_state = m_state * 6364136223846793005u + 1442695040888963407u;
        return m_state;
    }

private:
    uint64_t m_state;
};

// Half bytes that do not compress, half words that do, so that a compressed
// payload's chunks differ from their content. The seeds' script makes the same.
std::string Content(uint64_t seed, size_t size) {
    static const char* const kWords[] = {"castle ", "dragon ", "level ", "quest ", "gold ", "\n"};
    Draw draw(seed);
    std::string content;
    while (content.size() < size / 2) content += static_cast<char>(draw.Next() >> 56);
    while (content.size() < size) content += kWords[(draw.Next() >> 33) % std::size(kWords)];
    content.resize(size);
    return content;
}

// The new version: a stretch overwritten, and bytes inserted further on.
std::string Edited(const std::string& old) {
    return old.substr(0, 150000) + Content(2, 1000) + old.substr(151000, 400000 - 151000) +
           Content(3, 4000) + old.substr(400000);
}

// The payload the publisher serves for the content in the file at source.
std::string PayloadOf(const std::string& folder, const std::string& source, uint64_t length,
                      CompressionMode mode) {
    const StagedPayload staged =
        StagePayload(source, length, folder, "world.pak",
                     PayloadForm{.mode = mode, .chunked = true}, [](uint64_t) {});
    return ReadWholeFile(staged.file->Path());
}

// The file's two versions, its new version's payloads as the publisher makes
// them, and the chunks of its old version.
struct Release {
    Release() {
        const ScratchFolder folder("veltrin-fuzz-chunk-index-release");
        const std::string source = folder.Path() + "new.bin";
        WriteWholeFile(source, newContent);
        plainPayload = PayloadOf(folder.Path(), source, newContent.size(), CompressionMode::Never);
        compressedPayload =
            PayloadOf(folder.Path(), source, newContent.size(), CompressionMode::Always);
        WriteWholeFile(folder.Path() + "old.bin", oldContent);
        const std::optional<HeldChunks> chunks =
            ChunksOfInstalledFile(folder.Path() + "old.bin", [] { return false; });
        for (const auto& [hash, chunk] : *chunks) held.insert(hash);
    }

    const std::string oldContent = Content(1, kContentSize);
    const std::string newContent = Edited(oldContent);
    std::string plainPayload;
    std::string compressedPayload;
    std::unordered_set<ChunkHash, ChunkHashKey> held;
};

std::optional<ChunkIndex> Decode(const std::string& bytes) {
    return DecodeChunkIndex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::array<uint8_t, 32> Sha256Of(const std::string& bytes) {
    Sha256Digest digest;
    digest.Add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return digest.Digest();
}

// The input with its last 32 bytes replaced by the checksum of the rest.
std::string Resealed(const std::string& input) {
    if (input.size() < kChecksumSize) return input;
    std::string body = input.substr(0, input.size() - kChecksumSize);
    const std::array<uint8_t, kChecksumSize> checksum = Sha256Of(body);
    return body.append(reinterpret_cast<const char*>(checksum.data()), checksum.size());
}

void CheckPlan(const ChunkIndex& index, const Release& release) {
    const DeltaPlan plan =
        PlanDelta(index, [&](const ChunkHash& hash) { return release.held.contains(hash); });
    FUZZ_CHECK(plan.fetched.size() == index.chunks.size(), "a chunk the plan does not place");
    uint64_t fetchedBytes = 0;
    for (size_t i = 0; i < index.chunks.size(); ++i) {
        FUZZ_CHECK(plan.fetched[i] || release.held.contains(index.chunks[i].hash),
                   "a chunk the player lacks is not fetched");
        if (plan.fetched[i]) fetchedBytes += index.chunks[i].storedLength;
    }
    FUZZ_CHECK(plan.FetchedBytes() == fetchedBytes, "the ranges are not the fetched chunks");
    uint64_t storedEnd = index.firstChunkOffset;
    for (const ChunkEntry& chunk : index.chunks) storedEnd += chunk.storedLength;
    for (size_t i = 0; i < plan.ranges.size(); ++i) {
        const ByteRange& range = plan.ranges[i];
        FUZZ_CHECK(range.length > 0 && range.first >= index.firstChunkOffset &&
                       range.Last() < storedEnd && range.Last() >= range.first,
                   "a range outside the chunks' bytes");
        if (i > 0) {
            const ByteRange& before = plan.ranges[i - 1];
            FUZZ_CHECK(before.first + before.length + DeltaPlan::kJoinGap <= range.first,
                       "ranges that overlap or that should have been joined");
        }
    }
}

// Hands the file each range's bytes of the payload in uneven pieces, as the
// worker does; false, as the worker's fallback, once a range lies past the
// payload (a server answers it with 416) or the file refuses its bytes.
bool ServeRanges(IncomingFile& file, const std::vector<ByteRange>& ranges,
                 const std::string& payload) {
    constexpr size_t kPieces[] = {1, 4096, 7, 65536};
    for (const ByteRange& range : ranges) {
        if (range.first >= payload.size() || range.length > payload.size() - range.first)
            return false;
        const auto* data = reinterpret_cast<const uint8_t*>(payload.data()) + range.first;
        for (uint64_t offset = 0, turn = 0; offset < range.length; ++turn) {
            const size_t piece =
                std::min<uint64_t>(kPieces[turn % std::size(kPieces)], range.length - offset);
            if (file.Append(data + offset, piece)) return false;
            offset += piece;
        }
    }
    return true;
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The old version installed, the new one's payload taken as ranges the index
// plans, else whole.
void Update(const std::string& index, const std::optional<ChunkIndex>& decoded,
            const Release& release, const ScratchFolder& scratch) {
    // A compressed payload's first chunk lies after its header; a plain one's at 0.
    const bool compressed = decoded && decoded->firstChunkOffset != 0;
    const std::string& payload = compressed ? release.compressedPayload : release.plainPayload;
    const std::string installed = scratch.Path() + "data/world.pak";
    WriteWholeFile(installed, release.oldContent);
    IncomingFile file(installed + (compressed ? ".zlib" : ""), {},
                      ChunkIndexSource{"world.pak.zlib.chunks", {}, payload.size(), {}});
    const std::optional<std::vector<ByteRange>> ranges = file.PlanRanges(
        reinterpret_cast<const uint8_t*>(index.data()), index.size(), [] { return false; });
    const bool madeFromRanges =
        ranges && ServeRanges(file, *ranges, payload) && file.FinishRanges();
    if (!madeFromRanges) {
        file.Restart();
        file.Append(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    }
    file.Finish();
    const WriteOutcome outcome = file.Install("veltrin");
    FUZZ_CHECK(outcome.kind == WriteOutcome::Kind::Written, outcome.errorText.c_str());
    const std::string content = ReadWholeFile(installed);
    if (madeFromRanges)
        FUZZ_CHECK(decoded && content.size() == decoded->contentLength &&
                       Sha256Of(content) == decoded->contentSha256,
                   "content made from ranges is not the content the index names");
    else
        FUZZ_CHECK(content == release.newContent, "the whole payload installed other content");
    FUZZ_CHECK(NamesIn(scratch.Path() + "data") == std::vector<std::string>{"world.pak"},
               "a temporary file stayed behind");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A file growing past the limit raises SIGXFSZ, which libFuzzer reports with
    // the input that did it.
    const rlimit limit{kLargestFile, kLargestFile};
    FUZZ_CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0, "cannot limit the size of files");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Release release;
    static const ScratchFolder scratch("veltrin-fuzz-chunk-index");
    scratch.Empty();

    const std::string input(reinterpret_cast<const char*>(data), size);
    if (const std::optional<ChunkIndex> asSent = Decode(input))
        FUZZ_CHECK(EncodeChunkIndex(*asSent) == input, "a decoded index encodes otherwise");
    const std::string resealed = Resealed(input);
    const std::optional<ChunkIndex> decoded = Decode(resealed);
    if (decoded) CheckPlan(*decoded, release);
    Update(resealed, decoded, release, scratch);
    return 0;
}
