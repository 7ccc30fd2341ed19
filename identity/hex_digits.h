#pragma once
// Bytes as two hex digits each, the way "%02X" / "%02x" print them.
#include <cstdint>

enum class HexCase { Upper, Lower };

// Writes two units at out.
template <class Unit>
void WriteHexByte(uint8_t byte, HexCase hexCase, Unit* out) {
    const char* digits = hexCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out[0] = static_cast<Unit>(digits[byte >> 4]);
    out[1] = static_cast<Unit>(digits[byte & 0x0F]);
}
