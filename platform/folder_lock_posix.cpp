#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "platform/folder_lock.h"

namespace platform {
namespace {

// flock has no time-out of its own; a hold that another process keeps for
// minutes is worth no more than a few polls a second.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// Readable by all, so that whoever may read the folder can take the lock: flock
// needs no write access to the file.
constexpr mode_t kLockFileMode = 0644;

}  // namespace

ErrorOr<FolderLock> FolderLock::Acquire(const std::string& folder, const std::string& lockName,
                                        std::chrono::milliseconds wait) {
    const std::string path =
        folder + (folder.empty() || folder.back() == '/' ? "" : "/") + lockName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, kLockFileMode);
    if (fd < 0) return LastErrnoError();
    FolderLock lock(fd);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return LastErrnoError();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::errc::resource_unavailable_try_again;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
    }
}

void FolderLock::Release() {
    // Closing the only descriptor of the open file releases its flock.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

}  // namespace platform
