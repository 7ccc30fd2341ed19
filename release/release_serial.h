#pragma once
// The release number a signed manifest carries on its root ("serial"). It only
// grows, so an old signed manifest replayed by a server cannot roll an
// installation back. Non-blocking, any thread.
#include <cstdint>
#include <optional>
#include <string_view>

class TiXmlElement;

// A serial written as text: nothing unless it is a plain decimal number.
std::optional<uint64_t> ParseSerial(std::string_view text);

// The root's serial: nothing when absent or not a plain decimal number.
std::optional<uint64_t> ReleaseSerial(const TiXmlElement* root);
