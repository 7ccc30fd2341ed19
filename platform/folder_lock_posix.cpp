#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "platform/folder_lock.h"

namespace platform {
namespace {

constexpr std::chrono::milliseconds kRetryStep{50};

}  // namespace

ErrorOr<FolderLock> FolderLock::Acquire(const std::string& folder, const std::string& lockName,
                                        std::chrono::milliseconds wait) {
    // Read access is enough for flock, and keeps a lock file that is not ours to
    // write usable. O_CLOEXEC: a lobby started while the hold lasts must not keep it.
    const int fd =
        ::open((folder + lockName).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return LastErrnoError();
    FolderLock lock(fd);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return LastErrnoError();
        if (std::chrono::steady_clock::now() >= deadline)
            return std::make_error_code(std::errc::device_or_resource_busy);
        std::this_thread::sleep_for(kRetryStep);
    }
    return lock;
}

FolderLock::FolderLock(int fd) : m_fd(fd) {}

FolderLock::FolderLock(FolderLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FolderLock::~FolderLock() { Release(); }

// Closing the only descriptor of the open file lets go of its lock.
void FolderLock::Release() {
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
}

}  // namespace platform
