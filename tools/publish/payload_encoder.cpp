/*
 * Compresses content piece by piece with zlib and hands the output to a sink as it appears, after
 * a 4-byte length header. Add, EndChunk and Finish all end in Deflate with a different flush mode,
 * and Deflate adds what it hands on to the payload size. Calls to Add and EndChunk may alternate
 * freely; Finish comes last.
 */
#include "tools/publish/payload_encoder.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace {

constexpr size_t kOutputChunk = 1 << 16;

}  // namespace

PayloadEncoder::PayloadEncoder(uint32_t contentLength, int level, Sink sink)
    : m_sink(std::move(sink)), m_declaredLength(contentLength) {
    if (deflateInit(&m_stream, level) != Z_OK)
        throw std::invalid_argument("zlib refuses compression level " + std::to_string(level));
    // Lowest byte first: a length of 258 gives 2, 1, 0, 0.
    const std::array<char, 4> header = {
        static_cast<char>(contentLength & 0xFF), static_cast<char>((contentLength >> 8) & 0xFF),
        static_cast<char>((contentLength >> 16) & 0xFF), static_cast<char>(contentLength >> 24)};
    m_sink(header.data(), header.size());
    m_payloadSize = header.size();
}

PayloadEncoder::~PayloadEncoder() { deflateEnd(&m_stream); }

void PayloadEncoder::Add(const char* data, size_t length) {
    m_contentAdded += length;
    // zlib counts input in 32 bits; the header limits content to that anyway.
    while (length > 0) {
        const uInt piece = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_stream.avail_in = piece;
        Deflate(Z_NO_FLUSH);
        data += piece;
        length -= piece;
    }
}

void PayloadEncoder::EndChunk() {
    m_stream.avail_in = 0;
    Deflate(Z_FULL_FLUSH);
}

void PayloadEncoder::Finish() {
    // Checked before the stream is ended, so a payload whose header states a wrong length never
    // gets its ending.
    if (m_contentAdded != m_declaredLength)
        throw std::runtime_error(
            "the content changed while it was compressed: " + std::to_string(m_contentAdded) +
            " bytes instead of " + std::to_string(m_declaredLength));
    m_stream.avail_in = 0;
    Deflate(Z_FINISH);
}

void PayloadEncoder::Deflate(int flush) {
    std::array<char, kOutputChunk> output;
    for (;;) {
        m_stream.next_out = reinterpret_cast<Bytef*>(output.data());
        m_stream.avail_out = output.size();
        const int result = deflate(&m_stream, flush);
        // Z_BUF_ERROR is no failure here: it comes when the call before exactly filled the output
        // and nothing is left to do. The output then stays empty and the loop ends.
        if (result == Z_STREAM_ERROR) throw std::runtime_error("zlib failed to compress");
        const size_t produced = output.size() - m_stream.avail_out;
        if (produced > 0) {
            m_sink(output.data(), produced);
            m_payloadSize += produced;
        }
        // Without Z_FINISH, room left in the output means zlib took all the input.
        if (flush == Z_FINISH ? result == Z_STREAM_END : m_stream.avail_out != 0) return;
    }
}
