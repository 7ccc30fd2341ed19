#include "identity/machine_id.h"

#include "identity/hex_digits.h"
#include "identity/md5.h"
#include "platform/ansi_text.h"
#include "platform/volume_serial.h"

namespace {

// The work buffer is 13 16-bit units, also read as little-endian 32-bit words:
// word 1 is units 2 and 3, word 2 is units 4 and 5. The adapter digits go in
// first, then the serials overwrite units 2 to 5, so the hashed text is: adapter
// digits 1-2, the four serial halves as raw characters, adapter digits 7-12. It
// ends at the first zero unit; a serial half that is zero cuts it short there.
constexpr size_t kWorkUnits = 13;
constexpr size_t kDriveCWord = 1;
constexpr size_t kDriveDWord = 2;

void StoreWord(char16_t (&buffer)[kWorkUnits], size_t word, uint32_t value) {
    buffer[2 * word] = static_cast<char16_t>(value & 0xFFFF);
    buffer[2 * word + 1] = static_cast<char16_t>(value >> 16);
}

}  // namespace

MachineIdSources MachineIdSources::System() {
    return {platform::FirstAdapterAddress,
            [] { return platform::GetVolumeSerialNumber(platform::Drive::C); },
            [] { return platform::GetVolumeSerialNumber(platform::Drive::D); }};
}

void Md5HexUpper(const char16_t* text, char16_t (&out)[33]) {
    const CMd5::Digest digest = CMd5::Of(platform::ToThreadAnsiCodePage(text));
    for (size_t i = 0; i < digest.size(); ++i) WriteHexByte(digest[i], HexCase::Upper, &out[2 * i]);
    out[32] = 0;
}

void ComputeMachineId(char16_t (&out)[33], const MachineIdSources& sources) {
    char16_t buffer[kWorkUnits] = {};
    GetNetbiosAdapterAddress(buffer, sources.adapter);
    if (const platform::ErrorOr<uint32_t> serial = sources.driveC())
        StoreWord(buffer, kDriveCWord, *serial);
    if (const platform::ErrorOr<uint32_t> serial = sources.driveD())
        StoreWord(buffer, kDriveDWord, *serial);
    Md5HexUpper(buffer, out);
}

std::string MachineIdText(const MachineIdSources& sources) {
    char16_t id[33];
    ComputeMachineId(id, sources);
    return std::string(id, id + 32);
}
