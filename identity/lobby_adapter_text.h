#pragma once
// The adapter address that ends the lobby's command line.
#include <string>

#include "platform/module_path.h"

// Window thread; loads and unloads Hexlor.dll. Twelve lowercase hex digits when
// Hexlor.dll in programFolder supplies the address, else twelve uppercase digits
// from the machine's first adapter, else empty. The lobby gets the case as it
// comes. Hexlor.dll is unloaded again before this returns.
std::string GetLobbyAdapterText(const std::string& programFolder = platform::ProgramFolder());
