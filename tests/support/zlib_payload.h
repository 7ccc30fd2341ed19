#pragma once
// Compressed payloads as the update server stores them: the declared content length
// as 4 little-endian bytes, then one zlib stream.
#include <cstdint>
#include <string>

std::string ZlibPayload(const std::string& content, uint32_t declaredLength);
inline std::string ZlibPayload(const std::string& content) {
    return ZlibPayload(content, static_cast<uint32_t>(content.size()));
}
