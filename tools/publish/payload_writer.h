#pragma once
// Writing one release file's payload into the server folder: compressed as
// "<name>.zlib" when that pays, as it is otherwise.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "release/chunk_index.h"
#include "tools/publish/compression_mode.h"
#include "tools/publish/staged_file.h"

struct StagedPayload {
    std::string name;  // the item name: the file's name, + ".zlib" when compressed
    uint64_t size = 0;
    std::string sha256;  // of the payload as served
    // On the disk and closed, under a temporary name beside its target; the
    // caller renames it into place.
    std::unique_ptr<StagedFile> file;
    // Of a payload cut into chunks for delta updates.
    std::optional<ChunkIndex> chunks;
};

struct PayloadForm {
    CompressionMode mode = CompressionMode::Auto;
    bool chunked = false;
    // Nothing is written: the payload is only measured, as a dry run shows it.
    bool measureOnly = false;
};

// Streams the file at source (contentLength bytes) into its payload under
// outputFolder; onBytes hears of the content's progress. A chunked payload ends
// each chunk's bytes where the chunk ends and comes with its index. Throws
// std::runtime_error on a read or write failure.
StagedPayload StagePayload(const std::filesystem::path& source, uint64_t contentLength,
                           const std::filesystem::path& outputFolder, const std::string& name,
                           const PayloadForm& form, const std::function<void(uint64_t)>& onBytes);

// Whether content of this length can be served compressed at all: the payload's
// header declares the content's length in 4 bytes.
bool CanBeServedCompressed(uint64_t contentLength);

// The largest payload that is worth serving compressed instead of content of
// this length.
uint64_t LargestWorthwhilePayload(uint64_t contentLength);
