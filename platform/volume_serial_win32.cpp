#include "platform/win32/windows_api.h"

#include "platform/volume_serial.h"
#include "platform/win32/win32_error.h"

namespace platform {

ErrorOr<uint32_t> GetVolumeSerialNumber(Drive drive) {
    const wchar_t* root = drive == Drive::C ? L"C:\\" : L"D:\\";
    DWORD serial = 0;
    if (::GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return static_cast<uint32_t>(serial);
    const DWORD error = ::GetLastError();
    // No such drive, or a drive with nothing in it (an empty DVD drive).
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE ||
        error == ERROR_NOT_READY || error == ERROR_FILE_NOT_FOUND)
        return std::errc::no_such_device;
    return Win32Error(error);
}

}  // namespace platform
