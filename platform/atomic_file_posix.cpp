#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"

namespace platform {

bool ReplaceFileAtomically(const std::string& path, const std::function<bool(FILE*)>& write,
                           std::optional<unsigned> mode) {
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    struct stat existing;
    if (!mode) mode = ::stat(path.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644;
    ::fchmod(fd, *mode);
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    bool written = write(file) && std::fflush(file) == 0 && ::fsync(fd) == 0;
    written = std::fclose(file) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
