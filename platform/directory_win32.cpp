#include <io.h>
#include "platform/win32/windows_api.h"

#include <memory>

#include "platform/atomic_file.h"
#include "platform/directory.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

struct FindCloser {
    void operator()(HANDLE find) const { ::FindClose(find); }
};

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

UniqueHandle OpenForReading(const std::string& path) {
    HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return UniqueHandle(file == INVALID_HANDLE_VALUE ? nullptr : file);
}

std::error_code CopyContent(HANDLE from, FILE* to) {
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(from, buffer, sizeof buffer, &got, nullptr)) return LastWin32Error();
        if (got == 0) return {};
        if (std::fwrite(buffer, 1, got, to) != got) return LastErrnoError();
    }
}

std::error_code ResultOf(BOOL succeeded) { return succeeded ? std::error_code() : LastWin32Error(); }

}  // namespace

std::error_code MakeDirectory(const std::string& path) {
    return ResultOf(::CreateDirectoryW(Widen(path).c_str(), nullptr));
}

bool IsDirectory(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

ErrorOr<std::vector<DirectoryEntry>> ListDirectory(const std::string& folder) {
    const std::string pattern =
        folder + (folder.empty() || folder.back() == '/' || folder.back() == '\\' ? "" : "/") + "*";
    WIN32_FIND_DATAW found;
    std::unique_ptr<void, FindCloser> find(::FindFirstFileW(Widen(pattern).c_str(), &found));
    if (find.get() == INVALID_HANDLE_VALUE) {
        find.release();
        return LastWin32Error();
    }
    std::vector<DirectoryEntry> entries;
    do {
        // A junction or a folder link is a link, never a folder of its own.
        const bool isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                 !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        entries.push_back({Narrow(found.cFileName), isDirectory});
    } while (::FindNextFileW(find.get(), &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) return LastWin32Error();
    return entries;
}

std::error_code RemoveFile(const std::string& path) {
    if (::DeleteFileW(Widen(path).c_str())) return {};
    const std::error_code error = LastWin32Error();
    // Windows refuses a folder as it refuses a file it may not delete.
    if (error == std::errc::permission_denied && IsDirectory(path))
        return std::make_error_code(std::errc::is_a_directory);
    return error;
}

bool CanReadAndWrite(const std::string& path) {
    HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

std::error_code CopyFileOver(const std::string& source, const std::string& destination) {
    UniqueHandle from = OpenForReading(source);
    BY_HANDLE_FILE_INFORMATION info;
    if (!from || !::GetFileInformationByHandle(from.get(), &info)) return LastWin32Error();
    // Copying a file onto itself would empty it before reading it.
    if (UniqueHandle to = OpenForReading(destination)) {
        BY_HANDLE_FILE_INFORMATION target;
        if (::GetFileInformationByHandle(to.get(), &target) &&
            target.dwVolumeSerialNumber == info.dwVolumeSerialNumber &&
            target.nFileIndexHigh == info.nFileIndexHigh &&
            target.nFileIndexLow == info.nFileIndexLow)
            return std::make_error_code(std::errc::invalid_argument);
    }
    // The destination is replaced in one step, so a copy cut short (a full disk)
    // leaves it as it was rather than half written.
    return ReplaceFileAtomically(destination,
                                 [&from](FILE* file) { return CopyContent(from.get(), file); });
}

bool PathExists(const std::string& path) {
    return ::GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::error_code FlushFolder(const std::string& folder) {
    // Every rename of this layer is written through (MOVEFILE_WRITE_THROUGH), so a
    // folder's names are on the disk already; what is left is to say whether the
    // folder is there.
    if (!IsDirectory(folder)) {
        return PathExists(folder) ? std::make_error_code(std::errc::not_a_directory)
                                  : std::make_error_code(std::errc::no_such_file_or_directory);
    }
    return {};
}

std::error_code FlushFileSystems(const std::set<std::string>& folders) {
    // Windows lets no ordinary user flush a whole volume; nothing waits here
    // anyway, since CloseFlushed flushes each file and every rename is written
    // through.
    for (const std::string& folder : folders)
        if (const std::error_code error = FlushFolder(folder)) return error;
    return {};
}

std::error_code MoveWithoutReplacing(const std::string& source, const std::string& destination) {
    return ResultOf(
        ::MoveFileExW(Widen(source).c_str(), Widen(destination).c_str(), MOVEFILE_WRITE_THROUGH));
}

}  // namespace platform
