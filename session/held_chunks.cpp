/*
 * Reads a file block by block through ChunkScanner and maps each chunk's hash to a place where its
 * bytes lie. A stop or a read error gives nothing rather than a partial map, while an empty file
 * gives an empty map.
 */
#include "session/held_chunks.h"

#include <fstream>
#include <vector>

#include "platform/file_path.h"
#include "session/chunk_scanner.h"

namespace {

constexpr size_t kReadBlock = 1 << 20;

}  // namespace

std::optional<HeldChunks> ChunksOfInstalledFile(const std::string& path,
                                                const std::function<bool()>& stopped) {
    std::ifstream file(platform::PathFromUtf8(path), std::ios::binary);
    if (!file) return std::nullopt;
    HeldChunks held;
    ChunkScanner scanner([&](const ChunkHash& hash, uint64_t offset, uint32_t length) {
        // Of chunks with equal content the first one's place is kept.
        held.try_emplace(hash, HeldChunk{offset, length});
    });
    std::vector<char> block(kReadBlock);
    while (file) {
        if (stopped()) return std::nullopt;
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        // The last read usually comes up short and fails the stream, yet its bytes still count.
        const auto got = static_cast<size_t>(file.gcount());
        scanner.Add(reinterpret_cast<const uint8_t*>(block.data()), got);
    }
    // The loop also ends on a device error; only the end of the file means that everything was
    // read.
    if (!file.eof()) return std::nullopt;
    scanner.Finish();
    return held;
}
