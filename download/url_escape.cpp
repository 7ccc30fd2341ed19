/*
 * Copies a URL byte by byte, writing each byte that needs it as '%' and two uppercase hex digits.
 * Escaping the result again changes nothing, since each '%' in it already starts an escape.
 */
#include "download/url_escape.h"

#include <cctype>
#include <string_view>

namespace {

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool StartsEscape(const std::string& url, size_t at) {
    // The bound keeps both digits inside the string: in "50%" the '%' has none after it, so it
    // becomes "%25".
    return at + 2 < url.size() && IsHexDigit(url[at + 1]) && IsHexDigit(url[at + 2]);
}

bool NeedsEscape(const std::string& url, size_t at) {
    const auto byte = static_cast<unsigned char>(url[at]);
    if (byte <= 0x20 || byte >= 0x7F) return true;
    if (byte == '%') return !StartsEscape(url, at);
    return std::string_view("\\\"<>^`{|}#").find(static_cast<char>(byte)) != std::string_view::npos;
}

}  // namespace

std::string EscapeUrlForWire(const std::string& url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string wire;
    wire.reserve(url.size());
    for (size_t i = 0; i < url.size(); ++i) {
        if (!NeedsEscape(url, i)) {
            wire += url[i];
            continue;
        }
        const auto byte = static_cast<unsigned char>(url[i]);
        wire += '%';
        wire += kHex[byte >> 4];
        wire += kHex[byte & 0x0F];
    }
    return wire;
}
