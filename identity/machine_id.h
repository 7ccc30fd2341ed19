#pragma once
// The machine identifier of the install report: 32 uppercase hex digits, the MD5
// digest of the first adapter's address interleaved with the serial numbers of
// drives C: and D:. The statistics server keys its records on it, so the bytes
// that are hashed must stay exactly as laid out in machine_id.cpp.
#include <cstdint>
#include <functional>
#include <string>

#include "identity/netbios_address.h"
#include "platform/error_or.h"

// A drive's 32-bit volume serial, or why it cannot be read.
using SerialSource = std::function<platform::ErrorOr<uint32_t>()>;

// Where the identifier's ingredients come from.
struct MachineIdSources {
    AdapterSource adapter;
    SerialSource driveC;
    SerialSource driveD;

    // The machine's own adapter and drives.
    static MachineIdSources System();
};

// Window thread, non-blocking. The text up to its first zero unit, converted to
// the locale's multibyte encoding unit by unit (a unit the encoding cannot
// represent becomes '?'), hashed with MD5; out receives 32 uppercase hex digits
// and a zero unit.
void Md5HexUpper(const char16_t* text, char16_t (&out)[33]);

// Window thread, non-blocking. out receives the identifier and a zero unit.
void ComputeMachineId(char16_t (&out)[33],
                      const MachineIdSources& sources = MachineIdSources::System());

// The same identifier as narrow text, the way the report's query carries it.
std::string MachineIdText(const MachineIdSources& sources = MachineIdSources::System());
