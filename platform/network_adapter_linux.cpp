#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/network_adapter.h"

namespace platform {

namespace {

// getifaddrs' list, freed with the holder.
class InterfaceList {
public:
    InterfaceList() {
        if (getifaddrs(&m_head) != 0) {
            m_error = LastErrnoError();
            m_head = nullptr;
        }
    }
    ~InterfaceList() {
        if (m_head) freeifaddrs(m_head);
    }
    InterfaceList(const InterfaceList&) = delete;
    InterfaceList& operator=(const InterfaceList&) = delete;

    // Why the list could not be had; empty when it could.
    std::error_code Error() const { return m_error; }
    const ifaddrs* Head() const { return m_head; }

private:
    ifaddrs* m_head = nullptr;
    std::error_code m_error;
};

}  // namespace

ErrorOr<HardwareAddress> FirstAdapterAddress() {
    InterfaceList interfaces;
    if (interfaces.Error()) return interfaces.Error();
    std::optional<HardwareAddress> found;
    int foundIndex = 0;
    // The link-layer entries (AF_PACKET) carry the hardware address; the list is in
    // no promised order, so the lowest index is searched for.
    for (const ifaddrs* entry = interfaces.Head(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        if (entry->ifa_flags & IFF_LOOPBACK) continue;
        sockaddr_ll link;
        std::memcpy(&link, entry->ifa_addr, sizeof link);
        if (link.sll_halen != 6) continue;
        HardwareAddress address;
        std::copy_n(link.sll_addr, 6, address.begin());
        if (std::all_of(address.begin(), address.end(), [](uint8_t b) { return b == 0; })) continue;
        if (!found || link.sll_ifindex < foundIndex) {
            found = address;
            foundIndex = link.sll_ifindex;
        }
    }
    if (!found) return std::errc::no_such_device;
    return *found;
}

}  // namespace platform
