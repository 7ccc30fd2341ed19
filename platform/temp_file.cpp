/*
 * Moves hand over descriptor and length together, leaving the source at -1 and 0, which turns its
 * later Delete into a no-op.
 */
#include "platform/temp_file.h"

#include <utility>

namespace platform {

TempFile::TempFile(int fd) : m_fd(fd) {}

TempFile::TempFile(TempFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(std::exchange(other.m_size, 0)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        // Without this, the descriptor held so far would leak.
        Delete();
        m_fd = std::exchange(other.m_fd, -1);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

TempFile::~TempFile() { Delete(); }

}  // namespace platform
