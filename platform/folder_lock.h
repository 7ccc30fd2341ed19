#pragma once
// An exclusive hold on a folder, for as long as the object lives: one process at
// a time works in the folder, and a process that dies lets go of it at once, so
// the lock never needs cleaning up. Only processes that take the same lock are
// kept out; it guards nothing against anyone else.
#include <chrono>
#include <string>

#include "platform/error_or.h"

namespace platform {

class FolderLock {
public:
    // Any thread; blocks at most `wait`. The lock file `lockName` inside `folder` is
    // created when missing and never removed. A hold that is not granted within
    // `wait` is std::errc::resource_unavailable_try_again.
    static ErrorOr<FolderLock> Acquire(const std::string& folder, const std::string& lockName,
                                       std::chrono::milliseconds wait);
    // Releases the hold.
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    explicit FolderLock(int fd) : m_fd(fd) {}
    void Release();

    int m_fd = -1;
};

}  // namespace platform
