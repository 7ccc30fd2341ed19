/*
 * Hands an open descriptor and its temporary file from one owner to the next. The source is left
 * with -1 and an empty name, on which Discard does nothing.
 */
#include "platform/file_replacement.h"

#include <utility>

namespace platform {

FileReplacement::FileReplacement(int fd, std::string target, std::string temporary)
    : m_fd(fd), m_target(std::move(target)), m_temporary(std::move(temporary)) {}

// A moved-from string has no promised value, so the name is exchanged for an empty one.
FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_written(std::exchange(other.m_written, 0)),
      m_writebackStarted(std::exchange(other.m_writebackStarted, 0)),
      m_target(std::move(other.m_target)),
      m_temporary(std::exchange(other.m_temporary, {})),
      m_keepTemporary(other.m_keepTemporary) {}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
    if (this != &other) {
        // Must run before m_keepTemporary is overwritten: the old flag decides whether the old
        // temporary file is deleted.
        Discard();
        m_fd = std::exchange(other.m_fd, -1);
        m_written = std::exchange(other.m_written, 0);
        m_writebackStarted = std::exchange(other.m_writebackStarted, 0);
        m_target = std::move(other.m_target);
        m_temporary = std::exchange(other.m_temporary, {});
        m_keepTemporary = other.m_keepTemporary;
    }
    return *this;
}

FileReplacement::~FileReplacement() { Discard(); }

}  // namespace platform
