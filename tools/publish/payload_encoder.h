#pragma once
// The compressed payload format of release/compressed_payload.h (a 4-byte
// little-endian content length, then one zlib stream), written as the content
// arrives instead of from the whole content at once. InflatePayload reads it.
#include <zlib.h>

#include <cstdint>
#include <functional>

// The header declares the content's length in 4 bytes.
inline constexpr uint64_t kLargestCompressibleContent = UINT32_MAX;
// Where the deflate data starts: after the payload's header and zlib's own
// two-byte header (no preset dictionary).
inline constexpr uint64_t kDeflateDataOffset = 4 + 2;

class PayloadEncoder {
public:
    using Sink = std::function<void(const char* data, size_t length)>;

    // The header goes to sink at once; the content must then add up to exactly
    // contentLength. level is zlib's (0 to 9). Throws std::invalid_argument for a
    // level zlib does not know.
    PayloadEncoder(uint32_t contentLength, int level, Sink sink);
    ~PayloadEncoder();
    PayloadEncoder(const PayloadEncoder&) = delete;
    PayloadEncoder& operator=(const PayloadEncoder&) = delete;

    void Add(const char* data, size_t length);
    // Hands on every byte of the content added so far and cuts the stream's
    // history there (a full flush): the bytes from here on inflate without those
    // before, as raw deflate, while the whole stays one ordinary zlib stream.
    void EndChunk();
    // Ends the stream. Throws std::runtime_error when the content added is not of
    // the declared length.
    void Finish();
    // Bytes handed to the sink so far, header included.
    uint64_t PayloadSize() const { return m_payloadSize; }

private:
    void Deflate(int flush);

    z_stream m_stream{};
    Sink m_sink;
    uint32_t m_declaredLength;
    uint64_t m_contentAdded = 0;
    uint64_t m_payloadSize = 0;
};
