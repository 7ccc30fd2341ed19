#pragma once
// What a body sink holds of its body from an earlier run: the body's first
// bytes, and what named the version of the answer they came from. A download
// asks for the rest as a retry within one run does, from where the bytes end and
// only while the server still has that version; any other answer starts the
// body afresh.
#include <cstdint>
#include <string>

#include "signing/sha256_digest.h"

struct HeldBody {
    // The bytes held, the body's first, and the whole body's length.
    uint64_t length = 0;
    uint64_t total = 0;
    // The answer's ETag and Last-Modified, as it gave them.
    std::string etag;
    std::string lastModified;
    // The SHA-256 of the bytes held, for a body whose hash is checked.
    Sha256Digest digest;
};
