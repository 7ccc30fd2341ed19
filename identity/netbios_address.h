#pragma once
// The adapter address as text: twelve uppercase hex digits, no separators.
#include <functional>
#include <span>

#include "platform/error_or.h"
#include "platform/network_adapter.h"

// Where the six address bytes come from; the machine's first adapter by default.
using AdapterSource = std::function<platform::ErrorOr<platform::HardwareAddress>()>;

// Window thread, non-blocking. Writes 12 uppercase hex digits and a zero unit into
// out[0..12]. When there is no adapter, or out has fewer than 13 units, out is
// left exactly as it was.
void GetNetbiosAdapterAddress(std::span<char16_t> out,
                              const AdapterSource& source = platform::FirstAdapterAddress);
