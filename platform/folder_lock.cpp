/*
 * Passes the lock's descriptor between owners, leaving -1 behind, so that only the last owner's
 * Release closes it.
 */
#include "platform/folder_lock.h"

#include <utility>

namespace platform {

FolderLock::~FolderLock() { Release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

}  // namespace platform
