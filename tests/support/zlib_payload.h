#pragma once
// Compressed payloads whose header may declare a length other than the content's,
// for tests of how the updater meets a server's mistakes.
#include <cstdint>
#include <string>

#include "release/compressed_payload.h"

std::string ZlibPayload(const std::string& content, uint32_t declaredLength);
inline std::string ZlibPayload(const std::string& content) { return EncodePayload(content); }
