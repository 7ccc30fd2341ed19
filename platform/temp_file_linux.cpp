/*
 * Keeps a scratch file that is reachable only through its descriptor. Create obtains that
 * descriptor, Append and ReadBack work on it at explicit offsets, and Delete closes it, which
 * frees the storage. Since pread and pwrite leave the descriptor's own position alone, reading
 * back never disturbs where the next append lands.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/temp_file.h"

namespace platform {
namespace {

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so path has at least one character when back() is called.
    std::string path = folder && *folder ? folder : "/tmp";
    if (path.back() != '/') path += '/';
    return path;
}

}  // namespace

ErrorOr<TempFile> TempFile::Create(const std::string& prefix) {
    const std::string folder = TemporaryFolder();
    // A file without a name: nothing is left behind however the process ends.
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return TempFile(fd);
    // File systems without unnamed files get a named one, unnamed at once.
    if (errno != EOPNOTSUPP && errno != EISDIR) return LastErrnoError();
    // EISDIR comes from kernels that do not know O_TMPFILE and see only a folder being opened for
    // writing.
    std::string pattern = folder + prefix + "XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return LastErrnoError();
    unlink(pattern.c_str());
    return TempFile(fd);
}

void TempFile::Delete() {
    if (m_fd < 0) return;
    close(std::exchange(m_fd, -1));
}

std::error_code TempFile::Append(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = pwrite(m_fd, bytes, size, static_cast<off_t>(m_size));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return LastErrnoError();
        bytes += written;
        size -= static_cast<size_t>(written);
        // Advanced after each partial write: if 4096 of 10000 bytes go through, the next pwrite
        // starts 4096 further on with 5904 left.
        m_size += static_cast<uint64_t>(written);
    }
    return {};
}

std::error_code TempFile::ReadBack(void* out, size_t size) const {
    auto* bytes = static_cast<char*>(out);
    off_t offset = 0;
    while (size > 0) {
        const ssize_t got = pread(m_fd, bytes, size, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return LastErrnoError();
        // End of file before size bytes; pread sets no errno for that, so the error is named here.
        if (got == 0) return std::make_error_code(std::errc::io_error);
        bytes += got;
        offset += got;
        size -= static_cast<size_t>(got);
    }
    return {};
}

}  // namespace platform
