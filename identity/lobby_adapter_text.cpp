/*
 * Builds the address text from the library's six bytes or, when there is no object, from the
 * NetBIOS text, and releases the library on both paths.
 */
#include "identity/lobby_adapter_text.h"

#include "identity/hex_digits.h"
#include "identity/hexlor_provider.h"
#include "identity/netbios_address.h"

std::string GetLobbyAdapterText(const std::string& programFolder) {
    std::string result;
    if (IHexlor* hexlor = GetHexlorObject(programFolder)) {
        unsigned char address[6] = {};
        hexlor->GetAdapterAddress(0, address, 1);
        result.resize(12);
        for (size_t i = 0; i < sizeof address; ++i)
            WriteHexByte(address[i], HexCase::Lower, &result[2 * i]);
    } else {
        char16_t buffer[32] = {};
        GetNetbiosAdapterAddress(buffer);
        // A buffer left all zero ends this loop at once, giving empty text.
        for (const char16_t* unit = buffer; *unit; ++unit) result += static_cast<char>(*unit);
    }
    ReleaseHexlor();
    return result;
}
