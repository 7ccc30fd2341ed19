#include <io.h>
#include "platform/win32/windows_api.h"

#include <utility>

#include "platform/temp_file.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

std::string TemporaryFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    std::string path = length == 0 ? std::string(".\\") : Narrow({buffer, length});
    if (path.back() != '/' && path.back() != '\\') path += '\\';
    return path;
}

// A positional read or write at offset, which leaves the file's own position alone.
OVERLAPPED At(uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// One call moves at most 1 GiB: the calls count in 32 bits.
DWORD Chunk(size_t size) { return size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size); }

}  // namespace

ErrorOr<TempFile> TempFile::Create(const std::string& prefix) {
    // Deleted by the system when its last handle closes, which a killed process's
    // handles do too: nothing is left behind however the process ends.
    std::string name;
    ErrorOr<int> fd = CreateUniqueFile(TemporaryFolder() + prefix, "", name,
                                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
    if (!fd) return fd.error();
    return TempFile(*fd);
}

void TempFile::Delete() {
    if (m_fd < 0) return;
    ::_close(std::exchange(m_fd, -1));
}

std::error_code TempFile::Append(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        OVERLAPPED at = At(m_size);
        DWORD written = 0;
        if (!::WriteFile(HandleOf(m_fd), bytes, Chunk(size), &written, &at))
            return LastWin32Error();
        if (written == 0) return std::make_error_code(std::errc::io_error);
        bytes += written;
        size -= written;
        m_size += written;
    }
    return {};
}

std::error_code TempFile::ReadBack(void* out, size_t size) const {
    auto* bytes = static_cast<char*>(out);
    uint64_t offset = 0;
    while (size > 0) {
        OVERLAPPED at = At(offset);
        DWORD got = 0;
        if (!::ReadFile(HandleOf(m_fd), bytes, Chunk(size), &got, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                return std::make_error_code(std::errc::io_error);
            return LastWin32Error();
        }
        if (got == 0) return std::make_error_code(std::errc::io_error);
        bytes += got;
        offset += got;
        size -= got;
    }
    return {};
}

}  // namespace platform
