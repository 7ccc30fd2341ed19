#include "tests/support/zlib_payload.h"

std::string ZlibPayload(const std::string& content, uint32_t declaredLength) {
    std::string payload = EncodePayload(content);
    // Overwrites the first four bytes, lowest first: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) payload[i] = static_cast<char>(declaredLength >> (8 * i) & 0xFF);
    return payload;
}
