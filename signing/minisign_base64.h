#pragma once
// The base64 that minisign writes for its keys and signatures: the standard
// alphabet with padding. No call blocks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bytes of text, surrounding white space ignored; nothing when text is not
// base64.
std::optional<std::vector<uint8_t>> DecodeMinisignBase64(std::string_view text);
std::string EncodeMinisignBase64(const uint8_t* data, size_t size);
