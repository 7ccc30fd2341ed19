#pragma once
// The byte counter's numbers: a count in B, KB or MB with two decimals.
#include <cstdint>
#include <string>

struct SizeText {
    uint64_t whole = 0;
    // Hundredths of the unit, 0 to 99.
    uint32_t hundredths = 0;
    const char* unit = "B";
};

// Divides by 1024 at most twice, so counts of a gigabyte and more stay in MB:
// 4.5 GiB reads 4608.00MB.
SizeText FormatSize(uint64_t bytes);

// "done/total" as the window shows it, for example "1.50KB/3072.00MB".
std::string FormatByteCounter(uint64_t bytesDone, uint64_t bytesTotal);
