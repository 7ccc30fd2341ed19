#pragma once
// The byte counts an answer's headers announce, read strictly. A count is decimal
// digits only, at most 2^63 - 1: the most a signed 64-bit offset can hold, which is
// what the transport and every file system count in. A header that says anything
// else cannot be trusted to frame the body, so it is no count at all.
#include <cstdint>
#include <optional>
#include <string_view>

// Content-Length as the transport reports it (surrounding blanks already gone). No
// header, an empty text, reads as 0: the length is unknown.
std::optional<uint64_t> ParseContentLength(std::string_view text);

// "bytes <first>-<last>/<total>" of a "206 Partial Content" answer; total may be
// "*" when the server does not know it.
struct ContentRange {
    uint64_t first = 0;
    uint64_t last = 0;
    std::optional<uint64_t> total;
};
std::optional<ContentRange> ParseContentRange(std::string_view text);
