/*
 * Recognises, unpacks and builds payloads made of a length header and a zlib stream. Both
 * directions work on whole buffers in memory, and the header's length sizes the output buffer
 * before anything is inflated.
 */
#include "session/compressed_payload.h"

#include <zlib.h>

#include <stdexcept>
#include <utility>

#include "session/file_suffixes.h"

namespace {

constexpr size_t kHeaderSize = 4;

uint32_t ReadLittleEndian32(const uint8_t* bytes) {
    // Each byte is widened before its shift: left as an int, 0x80 or more shifted by 24 would
    // reach the sign bit.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

bool IsCompressedTarget(const std::string& path) {
    size_t nameStart = path.find_last_of('/') + 1;  // npos + 1 == 0
    size_t dot = path.rfind('.');
    return dot != std::string::npos && dot >= nameStart &&
           std::string_view(path).substr(dot) == kCompressedSuffix;
}

std::optional<InflatedContent> InflatePayload(const uint8_t* data, uint32_t length) {
    if (length < kHeaderSize) return std::nullopt;
    uint32_t declared = ReadLittleEndian32(data);

    platform::ErrorOr<platform::ContentBuffer> buffer = platform::ContentBuffer::Allocate(declared);
    if (!buffer) return std::nullopt;

    uLongf inflated = declared;
    // inflated goes in as the buffer's capacity and comes out as the bytes produced. A stream that
    // yields 7 bytes where 10 were declared is accepted, with length 7.
    if (uncompress(buffer->Data(), &inflated, data + kHeaderSize, length - kHeaderSize) != Z_OK)
        return std::nullopt;
    return InflatedContent{std::move(*buffer), inflated};
}

std::string EncodePayload(std::string_view content, int level) {
    if (content.size() > UINT32_MAX) throw std::length_error("a payload declares at most 4 GiB");
    const auto length = static_cast<uint32_t>(content.size());
    // zlib's worst case for this length, so the output cannot run out of room; compress2 then
    // lowers streamSize to the real size and the resize below cuts the rest.
    uLongf streamSize = compressBound(length);
    std::string payload(kHeaderSize + streamSize, '\0');
    // Lowest byte first: a length of 300 (0x12C) is stored as 2C 01 00 00.
    for (size_t i = 0; i < kHeaderSize; ++i)
        payload[i] = static_cast<char>(length >> (8 * i) & 0xFF);
    if (compress2(reinterpret_cast<Bytef*>(payload.data() + kHeaderSize), &streamSize,
                  reinterpret_cast<const Bytef*>(content.data()), length, level) != Z_OK)
        throw std::invalid_argument("zlib refused the compression level");
    payload.resize(kHeaderSize + streamSize);
    return payload;
}
