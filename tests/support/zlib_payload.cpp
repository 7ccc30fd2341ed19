#include "tests/support/zlib_payload.h"

#include <zlib.h>

#include <stdexcept>

std::string ZlibPayload(const std::string& content, uint32_t declaredLength) {
    uLongf size = compressBound(content.size());
    std::string payload(4 + size, '\0');
    for (int i = 0; i < 4; ++i) payload[i] = static_cast<char>(declaredLength >> (8 * i) & 0xFF);
    if (compress2(reinterpret_cast<Bytef*>(payload.data() + 4), &size,
                  reinterpret_cast<const Bytef*>(content.data()), content.size(), 6) != Z_OK)
        throw std::runtime_error("zlib could not compress");
    payload.resize(4 + size);
    return payload;
}
