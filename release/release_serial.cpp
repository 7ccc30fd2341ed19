/*
 * Reads a release number strictly, so that malformed text counts as no serial rather than as some
 * smaller number.
 */
#include "release/release_serial.h"

#include <tinyxml.h>

#include <charconv>

std::optional<uint64_t> ParseSerial(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t number = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Overflow sets error, while "12a" parses as 12 without one and is refused because stop falls
    // short of the end.
    if (error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
    return number;
}

std::optional<uint64_t> ReleaseSerial(const TiXmlElement* root) {
    const char* text = root ? root->Attribute("serial") : nullptr;
    return text ? ParseSerial(text) : std::nullopt;
}
