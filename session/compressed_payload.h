#pragma once
// Compressed payloads: a 4-byte little-endian length, then one zlib stream.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/content_buffer.h"

// Whether a target path names a compressed payload: its file name's extension is
// exactly ".zlib" (case-sensitive).
bool IsCompressedTarget(const std::string& path);

struct InflatedContent {
    platform::ContentBuffer buffer;  // of the declared length
    size_t length = 0;               // the bytes actually inflated into it
};

// Inflates a payload into a buffer of its declared length, all at once. Nothing
// when the payload is shorter than its header, the stream is damaged or ends
// early, the content is longer than declared, or the buffer cannot be had.
std::optional<InflatedContent> InflatePayload(const uint8_t* data, uint32_t length);

// The payload that carries content, compressed at zlib's level (0 to 9). Throws
// std::length_error for content of 4 GiB or more, which the header cannot declare,
// and std::invalid_argument for a level zlib does not know.
std::string EncodePayload(std::string_view content, int level = 6);
