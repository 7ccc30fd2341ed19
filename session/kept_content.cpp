/*
 * Reads a kept file front to back and turns what it finds into the state a download resumes with.
 * A plain body is all or nothing, since one short read discards the whole result, while a chunked
 * one yields whatever verified prefix it has, possibly empty. Each call opens the file anew and
 * shares no state with the others.
 */
#include "session/kept_content.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/file_path.h"

namespace {

constexpr size_t kReadBlock = 1 << 20;

}  // namespace

std::optional<KeptBytes> ReadKeptBytes(const std::string& path, uint64_t length, size_t startSize) {
    std::ifstream file(platform::PathFromUtf8(path), std::ios::binary);
    if (!file) return std::nullopt;
    KeptBytes kept;
    std::vector<char> block(kReadBlock);
    // Only one block is in memory at a time: 2.5 MiB is hashed as 1, 1 and 0.5 MiB.
    for (uint64_t left = length; left > 0;) {
        const auto size = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        if (!file.read(block.data(), static_cast<std::streamsize>(size))) return std::nullopt;
        const auto* data = reinterpret_cast<const uint8_t*>(block.data());
        kept.digest.Add(data, size);
        if (kept.start.size() < startSize)
            kept.start.append(block.data(), std::min(size, startSize - kept.start.size()));
        left -= size;
    }
    return kept;
}

AssemblyStart ChunksInPlace(const std::string& path, uint64_t length, const ChunkIndex& index,
                            HeldChunks& held, uint32_t fileNumber,
                            const std::function<bool()>& stopped) {
    AssemblyStart start;
    std::ifstream file(platform::PathFromUtf8(path), std::ios::binary);
    if (!file) return start;
    std::vector<uint8_t> content;
    for (const ChunkEntry& chunk : index.chunks) {
        // With a length of 100000 and chunks of 40000 bytes, two are taken; the third would end at
        // 120000.
        if (stopped() || start.written + chunk.contentLength > length) break;
        content.resize(chunk.contentLength);
        if (!file.read(reinterpret_cast<char*>(content.data()),
                       static_cast<std::streamsize>(content.size())) ||
            ChunkHashOf(content.data(), content.size()) != chunk.hash)
            break;
        // Must precede the advance of written, which is still this chunk's offset here. A repeated
        // hash keeps its earlier entry, yet its bytes still count.
        held.try_emplace(chunk.hash, HeldChunk{start.written, chunk.contentLength, fileNumber});
        start.digest.Add(content.data(), content.size());
        start.written += chunk.contentLength;
        ++start.chunks;
    }
    return start;
}

std::string FirstBytesOf(const std::string& path, size_t size) {
    std::ifstream file(platform::PathFromUtf8(path), std::ios::binary);
    std::string bytes(size, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    // A short read trims the zero padding; an unopened file gives an empty string.
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}
