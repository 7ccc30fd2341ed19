/*
 * Opens files with CreateFileW and wraps the handles as C runtime descriptors. CreateUniqueFile
 * draws random names and lets OpenFileDescriptor try each one. HandleOf goes the other way, for
 * code that needs the handle for ReadFile or WriteFile.
 */
#include "platform/win32/win32_file.h"

#include <fcntl.h>
#include <io.h>

#include <random>

#include "platform/win32/win32_error.h"
#include "platform/win32/win32_text.h"

namespace platform {

ErrorOr<int> OpenFileDescriptor(const std::string& path, DWORD access, DWORD share,
                                DWORD disposition, DWORD flags) {
    HANDLE file =
        ::CreateFileW(Widen(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastWin32Error();
    // On success the descriptor takes over the handle, so closing it with _close closes both; on
    // failure the handle is still ours to close. Binary mode keeps the runtime from translating
    // line ends.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        return std::errc::too_many_files_open;
    }
    return fd;
}

ErrorOr<int> CreateUniqueFile(const std::string& stem, const std::string& suffix, std::string& name,
                              DWORD flags) {
    static constexpr char kCharacters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    // The array holds 62 characters and a terminating NUL, so sizeof is 63 and the last index
    // drawn is 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof kCharacters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = stem + ".";
        for (int i = 0; i < 6; ++i) candidate += kCharacters[pick(random)];
        candidate += suffix;
        // CREATE_NEW checks and creates in one step, so two processes drawing the same name cannot
        // both get the file.
        ErrorOr<int> fd =
            OpenFileDescriptor(candidate, GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW, flags);
        if (fd) {
            name = std::move(candidate);
            return fd;
        }
        // Only a taken name is worth another draw; a missing folder, say, would fail the same way
        // 100 times.
        if (fd.error() != std::errc::file_exists) return fd.error();
    }
    return std::errc::file_exists;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

std::error_code WriteAll(HANDLE file, const void* data, size_t length) {
    const auto* bytes = static_cast<const char*>(data);
    while (length > 0) {
        // WriteFile counts in 32 bits, so 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!::WriteFile(file, bytes, chunk, &written, nullptr)) return LastWin32Error();
        bytes += written;
        length -= written;
    }
    return {};
}

}  // namespace platform
