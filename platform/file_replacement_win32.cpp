#include <io.h>
#include "platform/win32/windows_api.h"

#include <utility>

#include "platform/file_replacement.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

// MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk, which is
// what the folder flush does on Linux.
constexpr DWORD kDurableReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

}  // namespace

ErrorOr<FileReplacement> FileReplacement::Create(const std::string& target, unsigned) {
    std::string temporary;
    ErrorOr<int> fd = CreateUniqueFile(target, ".del", temporary);
    if (!fd) return fd.error();
    return FileReplacement(*fd, target, std::move(temporary));
}

ErrorOr<FileReplacement> FileReplacement::Continue(const std::string& target,
                                                   const std::string& temporary, uint64_t keep,
                                                   unsigned) {
    ErrorOr<int> fd = OpenFileDescriptor(temporary, GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_ALWAYS);
    if (!fd) return fd.error();
    FileReplacement replacement(*fd, target, temporary);
    replacement.m_keepTemporary = true;
    const HANDLE file = HandleOf(*fd);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) return LastWin32Error();
    if (static_cast<uint64_t>(size.QuadPart) < keep)
        return std::make_error_code(std::errc::io_error);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(keep);
    if (!::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(file))
        return LastWin32Error();
    replacement.m_written = keep;
    return replacement;
}

void FileReplacement::Discard() {
    if (m_fd >= 0) ::_close(std::exchange(m_fd, -1));
    const std::string temporary = std::exchange(m_temporary, {});
    if (!temporary.empty() && !m_keepTemporary) ::DeleteFileW(Widen(temporary).c_str());
}

std::error_code FileReplacement::FlushWritten() const {
    if (m_fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    if (!::FlushFileBuffers(HandleOf(m_fd))) return LastWin32Error();
    return {};
}

// Windows' lazy writer starts writing back on its own; there is nothing to ask.
std::error_code FileReplacement::Write(const uint8_t* data, size_t length) {
    if (m_fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    if (std::error_code error = WriteAll(HandleOf(m_fd), data, length)) return error;
    m_written += length;
    return {};
}

// Windows files carry no permission bits: what a file may do comes from its
// folder's access rules, which a new file inherits.
std::error_code FileReplacement::SetPermissions(unsigned) {
    if (m_fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    return {};
}

std::error_code FileReplacement::SetPermissionsForNewFile(unsigned mode) {
    return SetPermissions(mode);
}

std::error_code FileReplacement::Flush() {
    if (m_fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    // The content must be on the disk before its name is: otherwise a power cut
    // can leave the new name over an empty or partial file.
    if (!::FlushFileBuffers(HandleOf(m_fd))) return LastWin32Error();
    ::_close(std::exchange(m_fd, -1));
    return {};
}

// No user may flush a whole volume on Windows: each file is flushed itself.
std::error_code FileReplacement::CloseFlushed() { return Flush(); }

std::error_code FileReplacement::Commit(const std::optional<std::string>& setAside) {
    if (m_fd >= 0 || m_temporary.empty())
        return std::make_error_code(std::errc::operation_not_permitted);
    const std::wstring target = Widen(m_target);
    std::wstring aside;
    if (setAside) {
        // A running program or an open file cannot be replaced or deleted, but it
        // can be renamed: it goes on from the set-aside name.
        aside = Widen(*setAside);
        if (!::MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) return Win32Error(error);
            aside.clear();
        }
    }
    if (!::MoveFileExW(Widen(m_temporary).c_str(), target.c_str(), kDurableReplace)) {
        const std::error_code error = LastWin32Error();
        // The target's name must not stay empty: the old file comes back.
        if (!aside.empty()) ::MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        return error;
    }
    m_temporary.clear();
    return {};
}

bool IsFileInUse(const std::string& path) {
    // Asking for the file with no sharing at all fails while any other handle is
    // open on it, a running program's image included.
    HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    ::CloseHandle(file);
    return false;
}

ErrorOr<unsigned> FilePermissions(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastWin32Error();
    return (attributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0644u;
}

}  // namespace platform
