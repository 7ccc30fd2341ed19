#pragma once
// An exclusive hold on a folder for as long as the object lives, so that two
// programs never change the same folder at once. The hold is a lock on a file
// inside the folder, which the system lets go of however its holder ends, a kill
// included: the file never needs cleaning, and is left in place.
#include <chrono>
#include <string>

#include "platform/error_or.h"

namespace platform {

class FolderLock {
public:
    // Caller's thread; blocks at most wait while another holder has the folder,
    // then fails with std::errc::device_or_resource_busy. folder ends in "/"; the
    // lock file lockName inside it is made when missing. Programs the holder
    // starts do not inherit the hold.
    static ErrorOr<FolderLock> Acquire(const std::string& folder, const std::string& lockName,
                                       std::chrono::milliseconds wait);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Lets go of the folder.
    ~FolderLock();

private:
    explicit FolderLock(int fd);
    void Release();

    int m_fd = -1;
};

}  // namespace platform
