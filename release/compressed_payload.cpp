/*
 * Turns content into payloads and back. PayloadInflater gathers the header, then inflates the
 * stream into one fixed buffer, which goes to the receiver whenever it is full and once more in
 * Finish. A failure in Add sticks until Restart. InflatePayload drives the same class over a
 * payload held in memory, while EncodePayload compresses in a single call.
 */
#include "release/compressed_payload.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

constexpr size_t kHeaderSize = 4;
constexpr size_t kContentPiece = 64 * 1024;

// Each byte is widened before its shift: promoted to int, a byte of 0x80 or more would overflow at
// 24 bits.
uint32_t ReadLittleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

PayloadInflater::PayloadInflater(ContentReceiver receiver)
    // Left uninitialised: every byte is written before it is handed on.
    : m_receiver(std::move(receiver)), m_content(new uint8_t[kContentPiece]) {
    // Without its state zlib refuses every call, so the payload shows as damaged.
    if (inflateInit(&m_stream) != Z_OK) m_failed = true;
}

PayloadInflater::~PayloadInflater() { inflateEnd(&m_stream); }

bool PayloadInflater::Add(const uint8_t* data, size_t size) {
    if (m_failed) return false;
    // The header may arrive split over several calls. Stream bytes are reached only once all four
    // are in, so m_declared is set before anything is compared with it.
    while (m_headerFilled < kHeaderSize && size > 0) {
        m_header[m_headerFilled++] = *data++;
        --size;
        if (m_headerFilled == kHeaderSize) m_declared = ReadLittleEndian32(m_header);
    }
    while (size > 0 && !m_ended) {
        // zlib counts its input in 32-bit units.
        const auto step = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        m_stream.next_in = const_cast<Bytef*>(data);
        m_stream.avail_in = step;
        while (m_stream.avail_in > 0 && !m_ended) {
            const size_t room = kContentPiece - m_contentFilled;
            m_stream.next_out = m_content.get() + m_contentFilled;
            m_stream.avail_out = static_cast<uInt>(room);
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            const size_t produced = room - m_stream.avail_out;
            m_contentFilled += produced;
            m_inflated += produced;
            // Checked before HandOn, so the piece that crosses the declared length never reaches
            // the receiver.
            if (m_inflated > m_declared) return Fail();
            if (result == Z_STREAM_END)
                m_ended = true;
            else if (result != Z_OK)
                return Fail();
            // Emptying a full buffer at once keeps room above zero; with no room, inflate could
            // report Z_BUF_ERROR, which counts as damage here.
            if (m_contentFilled == kContentPiece && !HandOn()) return Fail();
        }
        data += step - m_stream.avail_in;
        size -= step - m_stream.avail_in;
        if (m_ended) break;
    }
    return true;
}

// A stream cut short never sets m_ended and fails here. The last, partly filled buffer goes out
// only now.
bool PayloadInflater::Finish() { return !m_failed && m_ended && HandOn(); }

void PayloadInflater::Restart() {
    // Reuses zlib's state. If inflateInit failed, this fails too, and the payload stays refused.
    m_failed = inflateReset(&m_stream) != Z_OK;
    m_headerFilled = 0;
    m_declared = 0;
    m_inflated = 0;
    m_ended = false;
    m_contentFilled = 0;
}

bool PayloadInflater::Fail() {
    m_failed = true;
    return false;
}

bool PayloadInflater::HandOn() {
    if (m_contentFilled == 0) return true;
    const bool taken = m_receiver(m_content.get(), m_contentFilled);
    m_contentFilled = 0;
    return taken;
}

std::optional<std::string> InflatePayload(const uint8_t* data, size_t length) {
    std::string content;
    // This receiver never refuses, so an empty result means damage.
    PayloadInflater inflater([&content](const uint8_t* piece, size_t size) {
        content.append(reinterpret_cast<const char*>(piece), size);
        return true;
    });
    if (!inflater.Add(data, length) || !inflater.Finish()) return std::nullopt;
    return content;
}

std::string EncodePayload(std::string_view content, int level) {
    if (content.size() > UINT32_MAX) throw std::length_error("a payload declares at most 4 GiB");
    const auto length = static_cast<uint32_t>(content.size());
    // Goes into compress2 as the room available and comes back as the bytes used, to which the
    // payload is then cut.
    uLongf streamSize = compressBound(length);
    std::string payload(kHeaderSize + streamSize, '\0');
    // Lowest byte first: a length of 300 (0x012C) is written as 2C 01 00 00.
    for (size_t i = 0; i < kHeaderSize; ++i)
        payload[i] = static_cast<char>(length >> (8 * i) & 0xFF);
    if (compress2(reinterpret_cast<Bytef*>(payload.data() + kHeaderSize), &streamSize,
                  reinterpret_cast<const Bytef*>(content.data()), length, level) != Z_OK)
        throw std::invalid_argument("zlib refused the compression level");
    payload.resize(kHeaderSize + streamSize);
    return payload;
}
