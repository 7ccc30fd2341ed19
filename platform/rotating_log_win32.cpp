#include "platform/win32/windows_api.h"

#include "platform/rotating_log.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

// Enough for every other appender to have turned the file over meanwhile.
constexpr int kAttempts = 8;
// Every appender opens the file letting the others read, write, rename and
// delete it: the lock alone orders them.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() {
        if (m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Windows lets go of a closed handle's locks only in its own time: each is
// released as soon as the write is done.
class RangeLock {
public:
    explicit RangeLock(HANDLE file) : m_file(file) {
        // One byte far beyond any content: a lock on the content itself would
        // keep readers out of it.
        m_range.OffsetHigh = 0x7FFFFFFF;
        m_held = ::LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &m_range);
    }
    ~RangeLock() {
        if (m_held) ::UnlockFileEx(m_file, 0, 1, 0, &m_range);
    }
    RangeLock(const RangeLock&) = delete;
    RangeLock& operator=(const RangeLock&) = delete;
    bool Held() const { return m_held; }

private:
    HANDLE m_file;
    OVERLAPPED m_range{};
    bool m_held = false;
};

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

std::error_code AppendToRotatingLog(const std::string& path, std::string_view text,
                                    uint64_t limit) {
    const std::wstring name = Widen(path);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Appending only: every write lands at the end, whatever else writes.
        const Handle file(::CreateFileW(name.c_str(), GENERIC_READ | FILE_APPEND_DATA, kShareAll,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.Get() == INVALID_HANDLE_VALUE) return LastWin32Error();
        const RangeLock lock(file.Get());
        if (!lock.Held()) return LastWin32Error();
        BY_HANDLE_FILE_INFORMATION opened;
        BY_HANDLE_FILE_INFORMATION named;
        if (!::GetFileInformationByHandle(file.Get(), &opened)) return LastWin32Error();
        // Another appender turned the file over while this one waited: the name
        // now holds a newer file.
        const Handle current(::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (current.Get() == INVALID_HANDLE_VALUE ||
            !::GetFileInformationByHandle(current.Get(), &named) || !SameFile(opened, named))
            continue;
        const uint64_t size = uint64_t{opened.nFileSizeHigh} << 32 | opened.nFileSizeLow;
        if (size > 0 && size + text.size() > limit) {
            if (!::MoveFileExW(name.c_str(), Widen(path + ".1").c_str(), MOVEFILE_REPLACE_EXISTING))
                return LastWin32Error();
            continue;
        }
        LARGE_INTEGER end{};
        if (!::SetFilePointerEx(file.Get(), end, nullptr, FILE_END)) return LastWin32Error();
        return WriteAll(file.Get(), text.data(), text.size());
    }
    return std::make_error_code(std::errc::resource_unavailable_try_again);
}

}  // namespace platform
