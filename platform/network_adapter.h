#pragma once
// The machine's network-adapter address, standing in for the first adapter a
// NetBIOS enumeration would list.
#include <array>
#include <cstdint>
#include <optional>

namespace platform {

using HardwareAddress = std::array<uint8_t, 6>;

// Any thread, non-blocking. The six-byte hardware address of the network
// interface with the lowest interface index that is not a loopback interface and
// whose address is not all zeros (up or down alike); nothing when there is none.
std::optional<HardwareAddress> FirstAdapterAddress();

}  // namespace platform
