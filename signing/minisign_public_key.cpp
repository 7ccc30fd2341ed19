/*
 * Decodes a public key line and cuts its 42 bytes into a key number and a key.
 */
#include "signing/minisign_public_key.h"

#include <cstring>

#include "signing/minisign_base64.h"

std::optional<MinisignPublicKey> ParseMinisignPublicKey(std::string_view base64Line) {
    // "Ed", the key number, the key.
    const std::optional<std::vector<uint8_t>> bytes = DecodeMinisignBase64(base64Line);
    if (!bytes || bytes->size() != 2 + 8 + 32) return std::nullopt;
    // The size check above keeps these reads and both copies below in bounds.
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
    MinisignPublicKey key;
    std::memcpy(key.keyId.data(), bytes->data() + 2, key.keyId.size());
    std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
    return key;
}
