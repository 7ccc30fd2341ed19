#include <io.h>
#include "platform/win32/windows_api.h"

#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

// The first failure of the writing, flushing and closing, in that order. The file
// is closed whatever happened before.
std::error_code WriteAndClose(FILE* file, const std::function<std::error_code(FILE*)>& write) {
    std::error_code error = write(file);
    if (!error && std::fflush(file) != 0) error = LastErrnoError();
    if (!error && !::FlushFileBuffers(HandleOf(::_fileno(file)))) error = LastWin32Error();
    if (std::fclose(file) != 0 && !error) error = LastErrnoError();
    return error;
}

}  // namespace

// Windows files carry no permission bits, so mode has nothing to set here.
std::error_code ReplaceFileAtomically(const std::string& path,
                                      const std::function<std::error_code(FILE*)>& write,
                                      std::optional<unsigned>) {
    // Named as a set-aside file, so that a save cut short by a kill leaves a
    // file that the next start's sweep removes.
    std::string temporary;
    ErrorOr<int> fd = CreateUniqueFile(path, ".del", temporary);
    if (!fd) return fd.error();
    FILE* file = ::_fdopen(*fd, "wb");
    std::error_code error;
    if (!file) {
        error = LastErrnoError();
        ::_close(*fd);
    } else {
        error = WriteAndClose(file, write);
    }
    // Written through: the new name is on the disk when the call returns.
    if (!error && !::MoveFileExW(Widen(temporary).c_str(), Widen(path).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = LastWin32Error();
    if (error) ::DeleteFileW(Widen(temporary).c_str());
    return error;
}

}  // namespace platform
