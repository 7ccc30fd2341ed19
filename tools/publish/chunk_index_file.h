#pragma once
// A chunked payload's index as the server folder keeps it beside the payload.
#include <filesystem>
#include <optional>
#include <string>

#include "release/chunk_index.h"
#include "tools/publish/payload_writer.h"

// "<file>.zlib.chunks" for the file's payload, plain or compressed: a name no
// release file can take, since the publisher refuses every name holding ".zlib".
std::string ChunkIndexName(const std::string& fileName);

// Stages the index under outputFolder for the release switch to rename into
// place. Throws std::runtime_error when it cannot be written.
StagedPayload StageChunkIndex(const std::filesystem::path& outputFolder,
                              const std::string& indexName, const ChunkIndex& index);

// The index in the file at path; nothing when it cannot be read or is damaged.
std::optional<ChunkIndex> ReadChunkIndex(const std::filesystem::path& path);
