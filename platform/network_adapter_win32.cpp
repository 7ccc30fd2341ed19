#include <windows.h>
// nb30.h needs windows.h first.
#include <nb30.h>

#include <algorithm>
#include <cstring>

#include "platform/network_adapter.h"

namespace platform {
namespace {

// The answer of an adapter-status call: the status and room for the names.
struct AdapterStatus {
    ADAPTER_STATUS status;
    NAME_BUFFER names[30];
};

}  // namespace

ErrorOr<HardwareAddress> FirstAdapterAddress() {
    LANA_ENUM adapters{};
    NCB enumerate{};
    enumerate.ncb_command = NCBENUM;
    enumerate.ncb_buffer = reinterpret_cast<PUCHAR>(&adapters);
    enumerate.ncb_length = sizeof adapters;
    if (::Netbios(&enumerate) != NRC_GOODRET) return std::errc::no_such_device;
    // The first adapter NetBIOS lists whose address is not all zeros.
    for (UCHAR i = 0; i < adapters.length; ++i) {
        NCB reset{};
        reset.ncb_command = NCBRESET;
        reset.ncb_lana_num = adapters.lana[i];
        if (::Netbios(&reset) != NRC_GOODRET) continue;
        AdapterStatus answer{};
        NCB status{};
        status.ncb_command = NCBASTAT;
        status.ncb_lana_num = adapters.lana[i];
        std::memset(status.ncb_callname, ' ', NCBNAMSZ);
        status.ncb_callname[0] = '*';
        status.ncb_buffer = reinterpret_cast<PUCHAR>(&answer);
        status.ncb_length = sizeof answer;
        if (::Netbios(&status) != NRC_GOODRET) continue;
        HardwareAddress address;
        std::copy_n(answer.status.adapter_address, 6, address.begin());
        if (std::any_of(address.begin(), address.end(), [](uint8_t b) { return b != 0; }))
            return address;
    }
    return std::errc::no_such_device;
}

}  // namespace platform
