/*
 * Translates Windows error numbers through a single switch. Several numbers share one errno value,
 * so the exact Windows number is lost for those. CreateUniqueFile relies on the EEXIST case: it
 * tries another name on that answer alone and gives up on other errors.
 */
#include "platform/win32/win32_error.h"

#include "platform/win32/windows_api.h"

#include <cerrno>

namespace platform {
namespace {

// A program that needs more rights than the caller has (Windows' 740, which
// this compiler's headers do not name).
constexpr uint32_t kElevationRequired = 740;

}  // namespace

std::error_code Win32Error(uint32_t error) {
    switch (error) {
        // GetVolumeSerialNumber sorts out a missing file, path or drive itself before coming here,
        // because it answers ENODEV where this gives ENOENT.
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
            return {ENOENT, std::generic_category()};
        case ERROR_ACCESS_DENIED:
        case kElevationRequired:
        case ERROR_WRITE_PROTECT:
            return {EACCES, std::generic_category()};
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return {EBUSY, std::generic_category()};
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return {EEXIST, std::generic_category()};
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return {ENOSPC, std::generic_category()};
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_COMMITMENT_LIMIT:
            return {ENOMEM, std::generic_category()};
        case ERROR_DIR_NOT_EMPTY:
            return {ENOTEMPTY, std::generic_category()};
        case ERROR_DIRECTORY:
            return {ENOTDIR, std::generic_category()};
        case ERROR_NOT_SAME_DEVICE:
            return {EXDEV, std::generic_category()};
        case ERROR_FILENAME_EXCED_RANGE:
            return {ENAMETOOLONG, std::generic_category()};
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return {EINVAL, std::generic_category()};
        case ERROR_NOT_READY:
            return {ENODEV, std::generic_category()};
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return {ENOTSUP, std::generic_category()};
        // Reached when a call failed without leaving an error number; passing 0 on would make the
        // result test as success.
        case ERROR_SUCCESS:
            return {EIO, std::generic_category()};
        default:
            // For example, 1450 has no case above and stays 1450 in the system category.
            return {static_cast<int>(error), std::system_category()};
    }
}

// Call it straight after the failing call, since another Windows call in between may replace the
// thread's last error.
std::error_code LastWin32Error() { return Win32Error(::GetLastError()); }

}  // namespace platform
