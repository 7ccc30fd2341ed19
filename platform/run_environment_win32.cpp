#include "platform/win32/windows_api.h"

#include <string>

#include "platform/run_environment.h"

namespace platform {
namespace {

// RtlGetVersion tells the true version, where GetVersionEx answers what the
// program's manifest declares it was made for.
using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
// Exported by wine's ntdll alone.
using WineGetVersionCall = const char*(CDECL*)();

}  // namespace

std::string SystemDescription() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    std::string text = "Windows";
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionCall>(
        reinterpret_cast<void*>(ntdll ? ::GetProcAddress(ntdll, "RtlGetVersion") : nullptr));
    if (rtlGetVersion && rtlGetVersion(&version) == 0)
        text += " " + std::to_string(version.dwMajorVersion) + "." +
                std::to_string(version.dwMinorVersion) + "." +
                std::to_string(version.dwBuildNumber);
    const auto wineGetVersion = reinterpret_cast<WineGetVersionCall>(
        reinterpret_cast<void*>(ntdll ? ::GetProcAddress(ntdll, "wine_get_version") : nullptr));
    if (wineGetVersion) text += std::string(" (wine ") + wineGetVersion() + ")";
    return text;
}

uint32_t ProcessId() { return static_cast<uint32_t>(::GetCurrentProcessId()); }

}  // namespace platform
