#include "platform/exclusive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

ErrorOr<ExclusiveFile> ExclusiveFile::Open(const std::string& path, unsigned newFileMode) {
    // No O_TRUNC: the content may only go once the lease shows that nobody else
    // reads it. O_NONBLOCK makes the open fail at once, instead of waiting, when
    // another process holds a lease on the file. O_CLOEXEC keeps the file out of
    // the lobby that the updater starts.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                    static_cast<mode_t>(newFileMode));
    if (fd < 0) return LastErrnoError();

    bool leased = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (!leased && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        ::close(fd);
        return std::make_error_code(std::errc::device_or_resource_busy);
    }
    if (leased) {
        // The kernel names the lease holder as the receiver of SIGIO when another
        // process opens the file, and SIGIO ends a process by default. Nobody
        // needs the notice: the opener simply waits until the lease is released.
        ::fcntl(fd, F_SETOWN, 0);
    }
    ExclusiveFile file(fd, leased);
    // A new, empty file is left alone: truncating it anyway makes ext4 flush the
    // whole new content to disk on close, as it does for a replaced file.
    struct stat info;
    bool empty = ::fstat(fd, &info) == 0 && info.st_size == 0;
    if (!empty && ::ftruncate(fd, 0) != 0) return LastErrnoError();
    return file;
}

ExclusiveFile::ExclusiveFile(int fd, bool leased) : m_fd(fd), m_leased(leased) {}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_leased(std::exchange(other.m_leased, false)) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_leased = std::exchange(other.m_leased, false);
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile() { Close(); }

std::error_code ExclusiveFile::WriteAll(const uint8_t* data, size_t length) {
    if (m_fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    while (length > 0) {
        ssize_t written = ::write(m_fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return LastErrnoError();
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return {};
}

std::error_code ExclusiveFile::SetPermissions(unsigned mode) {
    if (m_fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    if (::fchmod(m_fd, static_cast<mode_t>(mode)) != 0) return LastErrnoError();
    return {};
}

std::error_code ExclusiveFile::Close() {
    if (m_fd < 0) return {};
    if (m_leased) ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
    m_leased = false;
    // Linux has released the descriptor even when close reports EINTR.
    if (::close(std::exchange(m_fd, -1)) != 0 && errno != EINTR) return LastErrnoError();
    return {};
}

ErrorOr<unsigned> FilePermissions(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return LastErrnoError();
    return static_cast<unsigned>(info.st_mode & 0777);
}

}  // namespace platform
