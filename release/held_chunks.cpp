/*
 * Reads a file in blocks, cuts it into chunks and maps each chunk's hash to its place. The reading
 * thread finds the cuts and gathers each chunk's bytes, which may span blocks; the pipeline's
 * thread hashes them and alone fills the map until the final Drain.
 */
#include "release/held_chunks.h"

#include <fstream>
#include <vector>

#include "platform/file_path.h"
#include "release/content_chunker.h"
#include "release/piece_pipeline.h"

namespace {

constexpr size_t kReadBlock = 1 << 20;

}  // namespace

std::optional<HeldChunks> ChunksOfInstalledFile(const std::string& path,
                                                const std::function<bool()>& stopped) {
    std::ifstream file(platform::PathFromUtf8(path), std::ios::binary);
    if (!file) return std::nullopt;
    // Declared ahead of the pipeline, as is hashedUpTo: an early return then joins the thread
    // before what it writes to is destroyed.
    HeldChunks held;
    uint64_t hashedUpTo = 0;
    // The cuts are found here, the chunks hashed on the pipeline's thread: the
    // hashing is the slower half.
    PiecePipeline hashing([&](const std::vector<uint8_t>& chunk) {
        // Of chunks with equal content the first one's offset stays. Pieces arrive in file order,
        // so the lengths summed so far are this chunk's offset.
        held.try_emplace(ChunkHashOf(chunk.data(), chunk.size()),
                         HeldChunk{hashedUpTo, static_cast<uint32_t>(chunk.size())});
        hashedUpTo += chunk.size();
    });
    ContentChunker chunker;
    std::vector<uint8_t> chunk;
    chunk.reserve(ContentChunker::kMaxChunk);
    std::vector<char> block(kReadBlock);
    while (file) {
        if (stopped()) return std::nullopt;
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto* data = reinterpret_cast<const uint8_t*>(block.data());
        auto left = static_cast<size_t>(file.gcount());
        while (left > 0) {
            const std::optional<size_t> end = chunker.FindEnd(data, left);
            const size_t taken = end ? *end : left;
            chunk.insert(chunk.end(), data, data + taken);
            if (end) {
                hashing.Add(std::move(chunk));
                chunk = {};
                chunk.reserve(ContentChunker::kMaxChunk);
            }
            data += taken;
            left -= taken;
        }
    }
    // A short last read sets eofbit as well as failbit; failbit or badbit alone means the reading
    // broke off, and a partial map is not returned.
    if (!file.eof()) return std::nullopt;
    if (!chunk.empty()) hashing.Add(std::move(chunk));
    hashing.Drain();
    return held;
}
