#pragma once
// The machine's network-adapter address, standing in for the first adapter a
// NetBIOS enumeration would list.
#include <array>
#include <cstdint>

#include "platform/error_or.h"

namespace platform {

using HardwareAddress = std::array<uint8_t, 6>;

// Any thread, non-blocking. The six-byte hardware address of the network
// interface with the lowest interface index that is not a loopback interface and
// whose address is not all zeros (up or down alike); ENODEV when there is none.
ErrorOr<HardwareAddress> FirstAdapterAddress();

}  // namespace platform
