/*
 * Picks one hardware address out of the system's adapter table. The table is fetched into a buffer
 * that grows on demand, then walked once, keeping the candidate with the lowest interface index. A
 * failed system call comes back as its own error, while an empty table or one without a usable
 * adapter gives no_such_device.
 */
#include <winsock2.h>
// iphlpapi.h needs winsock2.h first.
#include <iphlpapi.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/network_adapter.h"
#include "platform/win32/win32_error.h"

namespace platform {

ErrorOr<HardwareAddress> FirstAdapterAddress() {
    // The adapter table, asked again while it grew between the two calls.
    std::vector<unsigned char> table(16 * 1024);
    ULONG size = static_cast<ULONG>(table.size());
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // On overflow the call leaves the size it needs in size, which the next round allocates; four
    // rounds bound the chase.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        table.resize(size);
        result = ::GetAdaptersAddresses(
            AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(table.data()), &size);
    }
    if (result == ERROR_NO_DATA) return std::errc::no_such_device;
    if (result != NO_ERROR) return Win32Error(result);
    std::optional<HardwareAddress> found;
    DWORD foundIndex = 0;
    // The entries are linked inside table itself, so it must stay unchanged during the walk.
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(table.data()); adapter;
         adapter = adapter->Next) {
        if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK || adapter->PhysicalAddressLength != 6)
            continue;
        HardwareAddress address;
        std::copy_n(adapter->PhysicalAddress, 6, address.begin());
        if (std::all_of(address.begin(), address.end(), [](uint8_t b) { return b == 0; })) continue;
        if (!found || adapter->IfIndex < foundIndex) {
            found = address;
            foundIndex = adapter->IfIndex;
        }
    }
    if (!found) return std::errc::no_such_device;
    return *found;
}

}  // namespace platform
