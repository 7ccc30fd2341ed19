#pragma once
// What a download's worker saw of its transfer, handed to the owner with the
// download's end: for a record of what happened that support can read.
#include <chrono>
#include <cstdint>
#include <string>

struct TransferReport {
    // The status of the last answer, as text; empty when no answer came.
    std::string status;
    // Attempts made after the first.
    int retries = 0;
    // Bytes received, over every attempt (an index and ranges included).
    uint64_t bytes = 0;
    // From the worker's first request to its end.
    std::chrono::milliseconds duration{0};
    // Why the download, or its last failed attempt, failed: the HTTP status,
    // libcurl's or the system's text, or what was wrong with the body; empty
    // when nothing failed.
    std::string failure;
};
