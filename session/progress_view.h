#pragma once
// What an update run shows of itself: the figures its window paints and its tests
// read. A snapshot, taken on the run's thread.
#include <cstddef>
#include <cstdint>
#include <string>

struct ProgressView {
    uint32_t percent = 0;
    size_t pendingFiles = 0;
    uint32_t filesDone = 0;
    std::string currentFileName;
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;
    uint64_t manifestBytesDone = 0;
    uint64_t manifestBytesTotal = 0;
};
