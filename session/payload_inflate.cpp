/*
 * Recognises compressed payloads by their file name and unpacks them in memory. A payload is a
 * four-byte little-endian length of the unpacked content, then a zlib stream.
 */
#include "session/payload_inflate.h"

#include <zlib.h>

#include <utility>

namespace {

constexpr char kCompressedExtension[] = ".zlib";
constexpr size_t kHeaderSize = 4;

// Bytes 00 10 00 00 give 4096. Each byte is widened before its shift, since a top byte of 0x80 or
// more would overflow a signed int.
uint32_t ReadLittleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

bool IsCompressedTarget(const std::string& path) {
    size_t nameStart = path.find_last_of('/') + 1;  // npos + 1 == 0
    size_t dot = path.rfind('.');
    return dot != std::string::npos && dot >= nameStart &&
           path.compare(dot, std::string::npos, kCompressedExtension) == 0;
}

std::optional<InflatedContent> InflatePayload(const uint8_t* data, uint32_t length) {
    // Also keeps length - kHeaderSize below from wrapping round.
    if (length < kHeaderSize) return std::nullopt;
    uint32_t declared = ReadLittleEndian32(data);

    std::optional<platform::ContentBuffer> buffer = platform::ContentBuffer::Allocate(declared);
    if (!buffer) return std::nullopt;

    // Goes in as the buffer's capacity and comes out as the bytes produced: a stream longer than
    // declared fails, a shorter one returns its real length.
    uLongf inflated = declared;
    if (uncompress(buffer->Data(), &inflated, data + kHeaderSize, length - kHeaderSize) != Z_OK)
        return std::nullopt;
    return InflatedContent{std::move(*buffer), inflated};
}
