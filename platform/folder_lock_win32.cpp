#include <io.h>
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/folder_lock.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_file.h"

namespace platform {
namespace {

// LockFileEx waits without a time-out or not at all; a hold that another process
// keeps for minutes is worth no more than a few polls a second.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

}  // namespace

ErrorOr<FolderLock> FolderLock::Acquire(const std::string& folder, const std::string& lockName,
                                        std::chrono::milliseconds wait) {
    const std::string path =
        folder + (folder.empty() || folder.back() == '/' ? "" : "/") + lockName;
    // Shared opening: the hold is the byte-range lock, which Windows releases when
    // the handle closes or the process ends, however it ends.
    ErrorOr<int> fd = OpenFileDescriptor(
        path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS);
    if (!fd) return fd.error();
    FolderLock lock(*fd);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        OVERLAPPED whole{};
        if (::LockFileEx(HandleOf(*fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                         MAXDWORD, MAXDWORD, &whole))
            return lock;
        if (::GetLastError() != ERROR_LOCK_VIOLATION) return LastWin32Error();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::errc::resource_unavailable_try_again;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
    }
}

void FolderLock::Release() {
    // Closing the handle releases its lock.
    if (m_fd >= 0) ::_close(m_fd);
    m_fd = -1;
}

}  // namespace platform
