#pragma once
// The window's record of one started download.
#include <cstdint>
#include <string>
#include <vector>

struct DownloadRecord {
    std::string url;  // exactly as the engine reported it
    uint64_t received = 0;
    uint64_t total = 0;
    // On completion of the manifest or its signature: a copy of the body followed
    // by 8 zero bytes, so text readers see a terminated string. A file's body never
    // comes here: it goes to disk as it arrives.
    std::vector<uint8_t> data;
};
