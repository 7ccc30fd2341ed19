/*
 * Fetches the adapter address from the given source and spells byte i in uppercase hex from unit 2
 * * i on.
 */
#include "identity/netbios_address.h"

#include "identity/hex_digits.h"

void GetNetbiosAdapterAddress(std::span<char16_t> out, const AdapterSource& source) {
    if (out.size() < 13) return;
    const platform::ErrorOr<platform::HardwareAddress> address = source();
    if (!address) return;
    for (size_t i = 0; i < address->size(); ++i)
        WriteHexByte((*address)[i], HexCase::Upper, &out[2 * i]);
    out[12] = 0;
}
