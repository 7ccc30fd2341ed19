#pragma once
// The byte counter's numbers: a count in B, KB or MB with two decimals.
#include <cstdint>
#include <string>

struct SizeText {
    uint32_t whole = 0;
    // Hundredths of the unit, 0 to 99.
    uint32_t hundredths = 0;
    const char* unit = "B";
};

// Divides by 1024 at most twice, so counts of a gigabyte and more stay in MB.
SizeText FormatSize(uint32_t bytes);

// "done/total" as the window shows it, for example "1.50KB/3072.00MB".
std::string FormatByteCounter(uint32_t bytesDone, uint32_t bytesTotal);
