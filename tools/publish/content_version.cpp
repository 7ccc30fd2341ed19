/*
 * Feeds a file piece by piece through MD5 and spells the digest as hex.
 */
#include "tools/publish/content_version.h"

#include "identity/md5.h"
#include "tools/publish/chunked_reader.h"

namespace {

std::string HexOf(const CMd5::Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        // The high half comes first and zeros are kept, so byte 10 gives "0a".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

}  // namespace

std::string ContentVersionOf(const std::filesystem::path& path,
                             const std::function<void(uint64_t bytes)>& onBytes) {
    CMd5 md5;
    ReadInChunks(path, [&](const char* data, size_t length) {
        md5.Update(reinterpret_cast<const uint8_t*>(data), length);
        // Gets this piece's length, not a running total, once the piece is hashed.
        onBytes(length);
        return true;
    });
    return HexOf(md5.Finish());
}
