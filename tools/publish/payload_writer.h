#pragma once
// Writing one release file's payload into the server folder: compressed as
// "<name>.zlib" when that pays, as it is otherwise.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "tools/publish/compression_mode.h"

struct ServedPayload {
    std::string name;  // the item name: the file's name, + ".zlib" when compressed
    uint64_t size = 0;
    std::string sha256;  // of the payload as served
};

// Streams the file at source (contentLength bytes) into its payload under
// outputFolder, renamed into place only once complete; onBytes hears of the
// content's progress. Throws std::runtime_error on a read or write failure.
ServedPayload WritePayload(const std::filesystem::path& source, uint64_t contentLength,
                           const std::filesystem::path& outputFolder, const std::string& name,
                           CompressionMode mode, const std::function<void(uint64_t)>& onBytes);

// The largest payload that is worth serving compressed instead of content of
// this length.
uint64_t LargestWorthwhilePayload(uint64_t contentLength);
