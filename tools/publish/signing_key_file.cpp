#include "tools/publish/signing_key_file.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>

#include "tools/publish/chunked_reader.h"

namespace {

// A minisign secret key file is a few hundred bytes; a larger file is some other
// file given by mistake, and is not read whole.
constexpr size_t kLargestKeyFile = 4096;

}  // namespace

std::variant<MinisignSecretKey, std::string> ReadSigningKey(const std::filesystem::path& path) {
    std::string text;
    try {
        ReadInChunks(path, [&](const char* data, size_t length) {
            text.append(data, std::min(length, kLargestKeyFile + 1 - text.size()));
            return text.size() <= kLargestKeyFile;
        });
    } catch (const std::runtime_error& error) {
        return std::string(error.what());
    }
    if (IsEncryptedMinisignSecretKey(text))
        return std::string(
            "the key is protected by a password, which an unattended publisher cannot give; "
            "make one without a password with minisign -G -W");
    if (auto key = ParseMinisignSecretKey(text)) return *key;
    return std::string(
        "it is not a minisign secret key (the .key file that minisign -G -W writes; the .pub "
        "file is the public half)");
}

std::string KeyIdText(const MinisignSecretKey& key) {
    uint64_t number = 0;
    for (auto byte = key.keyId.rbegin(); byte != key.keyId.rend(); ++byte)
        number = number << 8 | *byte;
    // minisign writes the number without leading zeros.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%" PRIX64, number);
    return digits;
}
