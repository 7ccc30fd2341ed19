#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/directory.h"
#include "platform/error_or.h"

namespace platform {
namespace {

// The first failure of the writing, flushing and closing, in that order. The file
// is closed whatever happened before.
std::error_code WriteAndClose(FILE* file, const std::function<std::error_code(FILE*)>& write) {
    std::error_code error = write(file);
    if (!error && std::fflush(file) != 0) error = LastErrnoError();
    if (!error && ::fsync(fileno(file)) != 0) error = LastErrnoError();
    if (std::fclose(file) != 0 && !error) error = LastErrnoError();
    return error;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

std::error_code ReplaceFileAtomically(const std::string& path,
                                      const std::function<std::error_code(FILE*)>& write,
                                      std::optional<unsigned> mode) {
    // Named as a set-aside file, so that a save cut short by a kill leaves a
    // file that the next start's sweep removes.
    constexpr char kSuffix[] = ".del";
    std::string temporary = path + ".XXXXXX" + kSuffix;
    int fd = ::mkostemps(temporary.data(), static_cast<int>(sizeof kSuffix - 1), O_CLOEXEC);
    if (fd < 0) return LastErrnoError();
    struct stat existing;
    if (!mode) mode = ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644;
    ::fchmod(fd, *mode);
    FILE* file = ::fdopen(fd, "wb");
    std::error_code error;
    if (!file) {
        error = LastErrnoError();
        ::close(fd);
    } else {
        error = WriteAndClose(file, write);
    }
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = LastErrnoError();
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The new name lives in the folder: without this a power cut may bring back
    // the old content.
    return FlushFolder(FolderOf(path));
}

}  // namespace platform
