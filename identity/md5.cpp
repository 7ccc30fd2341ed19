/*
 * Computes MD5 over input that may arrive in pieces. Update gathers bytes into 64-byte blocks and
 * passes each full one to Transform, which folds it into the four-word state; a partial block
 * waits in the buffer for the next call. Finish sends the padding and the length through the same
 * Update, then writes out the state. Of does all this for one piece of text.
 */
#include "identity/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Per-round shift amounts and the sine-derived constants of RFC 1321, in step order.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

uint32_t LoadLittleEndian(const uint8_t* bytes) {
    // Each byte is widened before its shift, since a byte of 0x80 or more moved up 24 bits would
    // not fit a signed int.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

void StoreLittleEndian(uint32_t value, uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

CMd5::CMd5() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void CMd5::Update(const uint8_t* data, size_t length) {
    // The fill level of the buffer comes from the bit count, so it must be read before the count
    // grows: after 70 bytes, 560 / 8 % 64 gives 6.
    size_t used = static_cast<size_t>((m_bitCount / 8) % 64);
    m_bitCount += static_cast<uint64_t>(length) * 8;
    if (used > 0) {
        const size_t take = std::min(length, 64 - used);
        std::memcpy(m_buffer.data() + used, data, take);
        data += take;
        length -= take;
        used += take;
        if (used < 64) return;
        Transform(m_buffer.data());
    }
    // The buffer is empty by now, so whole blocks are hashed straight from the caller's memory and
    // the rest goes to the buffer's start.
    for (; length >= 64; data += 64, length -= 64) Transform(data);
    if (length > 0) std::memcpy(m_buffer.data(), data, length);
}

void CMd5::Update(std::string_view bytes) {
    Update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

CMd5::Digest CMd5::Finish() {
    uint8_t length[8];
    // Taken before padding, because Update counts the padding bytes too.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(m_bitCount >> (8 * i));
    // Pad with a one bit and zeros up to 56 bytes mod 64, then the bit length.
    static constexpr uint8_t kPadding[64] = {0x80};
    const size_t used = static_cast<size_t>((m_bitCount / 8) % 64);
    // With 3 bytes waiting this adds 53; with 56 there is no room left for the length, so it adds
    // 64 and runs into another block.
    Update(kPadding, used < 56 ? 56 - used : 120 - used);
    // These eight bytes complete the block, so the last Transform runs here.
    Update(length, sizeof length);

    Digest digest;
    for (size_t i = 0; i < 4; ++i) StoreLittleEndian(m_state[i], digest.data() + 4 * i);
    return digest;
}

CMd5::Digest CMd5::Of(std::string_view bytes) {
    CMd5 md5;
    md5.Update(bytes);
    return md5.Finish();
}

void CMd5::Transform(const uint8_t* block) {
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) words[i] = LoadLittleEndian(block + 4 * i);

    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int step = 0; step < 64; ++step) {
        uint32_t mixed;
        int index;
        switch (step / 16) {
            case 0:
                mixed = (b & c) | (~b & d);
                index = step;
                break;
            case 1:
                mixed = (d & b) | (~d & c);
                // Steps 16, 17 and 18 read words 1, 6 and 11; each round visits all sixteen words
                // once.
                index = (5 * step + 1) % 16;
                break;
            case 2:
                mixed = b ^ c ^ d;
                index = (3 * step + 5) % 16;
                break;
            default:
                mixed = c ^ (b | ~d);
                index = (7 * step) % 16;
                break;
        }
        const uint32_t rotated = std::rotl(a + mixed + kSine[step] + words[index], kShift[step]);
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    // Adding to the previous state, modulo 2^32, chains each block to those before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}
