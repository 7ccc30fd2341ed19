/*
 * Names, stages and reads back chunk index files. Writing uses EncodeChunkIndex and reading gives
 * the file's whole content to DecodeChunkIndex, so those two must agree on the format.
 */
#include "tools/publish/chunk_index_file.h"

#include <stdexcept>

#include "release/file_suffixes.h"
#include "signing/sha256_digest.h"
#include "tools/publish/chunked_reader.h"

namespace fs = std::filesystem;

std::string ChunkIndexName(const std::string& fileName) {
    return fileName + std::string(kCompressedSuffix) + ".chunks";
}

StagedPayload StageChunkIndex(const fs::path& outputFolder, const std::string& indexName,
                              const ChunkIndex& index) {
    const std::string bytes = EncodeChunkIndex(index);
    // Staged in the folder the index will be served from, which may lie below outputFolder when
    // the name holds a folder.
    auto staged = std::make_unique<StagedFile>((outputFolder / indexName).parent_path());
    staged->Write(bytes.data(), bytes.size());
    staged->FlushAndClose();
    // Size and hash are taken from the bytes in memory; the file is not read back.
    return {indexName, bytes.size(),
            Sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
            std::move(staged), std::nullopt};
}

std::optional<ChunkIndex> ReadChunkIndex(const fs::path& path) {
    std::string bytes;
    try {
        ReadInChunks(path, [&](const char* data, size_t length) {
            bytes.append(data, length);
            return true;
        });
    } catch (const std::runtime_error&) {
        // The caller cannot tell an unreadable file from a damaged one.
        return std::nullopt;
    }
    return DecodeChunkIndex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
