/*
 * Converts between minisign's base64 text and bytes through libsodium; decoding drops blanks
 * around the text and refuses empty input.
 */
#include "signing/minisign_base64.h"

#include <sodium.h>

namespace {

std::string_view Trimmed(std::string_view text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::optional<std::vector<uint8_t>> DecodeMinisignBase64(std::string_view text) {
    const std::string_view trimmed = Trimmed(text);
    if (trimmed.empty()) return std::nullopt;
    // Decoding never needs more room than the text: 56 characters give 42 bytes, and the resize
    // below drops the rest.
    std::vector<uint8_t> bytes(trimmed.size());
    size_t length = 0;
    const char* end = nullptr;
    // With no characters to ignore, decoding stops at a stray one; end shows whether the whole
    // text was read.
    if (sodium_base642bin(bytes.data(), bytes.size(), trimmed.data(), trimmed.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != trimmed.data() + trimmed.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::string EncodeMinisignBase64(const uint8_t* data, size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}
