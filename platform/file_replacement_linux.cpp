#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/file_replacement.h"

namespace platform {
namespace {

// The process's umask, read without changing it: setting it to find it out would
// give other threads' new files the wrong mode meanwhile.
mode_t ReadUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    return 022;
}

// Read once: this program never changes its umask, and reading it costs a file
// read per new file.
mode_t CurrentUmask() {
    static const mode_t umask = ReadUmask();
    return umask;
}

// How much new content makes the disk start writing it back.
constexpr uint64_t kWritebackStep = 8 << 20;

}  // namespace

ErrorOr<FileReplacement> FileReplacement::Create(const std::string& target, unsigned mode) {
    constexpr char kRandomPart[] = ".XXXXXX";
    constexpr char kSuffix[] = ".del";
    std::string pattern = target + kRandomPart + kSuffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // O_CLOEXEC keeps the file out of the lobby that the updater starts.
    const int fd = ::mkostemps(name.data(), static_cast<int>(sizeof kSuffix - 1), O_CLOEXEC);
    if (fd < 0) return LastErrnoError();
    FileReplacement replacement(fd, target, std::string(name.data()));
    if (std::error_code error = replacement.SetPermissionsForNewFile(mode)) return error;
    return replacement;
}

ErrorOr<FileReplacement> FileReplacement::Continue(const std::string& target,
                                                   const std::string& temporary, uint64_t keep,
                                                   unsigned mode) {
    // O_NOFOLLOW: the name is known in advance, so a link planted there must not
    // lead the writing to another file.
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                          static_cast<mode_t>(mode));
    if (fd < 0) return LastErrnoError();
    FileReplacement replacement(fd, target, temporary);
    replacement.m_keepTemporary = true;
    struct stat info;
    if (::fstat(fd, &info) != 0) return LastErrnoError();
    if (static_cast<uint64_t>(info.st_size) < keep)
        return std::make_error_code(std::errc::io_error);
    if (::ftruncate(fd, static_cast<off_t>(keep)) != 0 ||
        ::lseek(fd, static_cast<off_t>(keep), SEEK_SET) < 0)
        return LastErrnoError();
    replacement.m_written = keep;
    replacement.m_writebackStarted = keep;
    return replacement;
}

void FileReplacement::Discard() {
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    const std::string temporary = std::exchange(m_temporary, {});
    if (!temporary.empty() && !m_keepTemporary) ::unlink(temporary.c_str());
}

std::error_code FileReplacement::FlushWritten() const {
    if (m_fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    if (::fdatasync(m_fd) != 0) return LastErrnoError();
    return {};
}

std::error_code FileReplacement::Write(const uint8_t* data, size_t length) {
    if (m_fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    while (length > 0) {
        const ssize_t written = ::write(m_fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return LastErrnoError();
        }
        data += written;
        length -= static_cast<size_t>(written);
        m_written += static_cast<uint64_t>(written);
    }
    if (m_written - m_writebackStarted >= kWritebackStep) StartWriteback();
    return {};
}

void FileReplacement::StartWriteback() {
    if (m_fd < 0 || m_written == m_writebackStarted) return;
    // Only a head start: the content counts as on the disk once Flush says so,
    // so a refusal here changes nothing.
    ::sync_file_range(m_fd, static_cast<off64_t>(m_writebackStarted),
                      static_cast<off64_t>(m_written - m_writebackStarted), SYNC_FILE_RANGE_WRITE);
    m_writebackStarted = m_written;
}

std::error_code FileReplacement::SetPermissions(unsigned mode) {
    if (m_fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    if (::fchmod(m_fd, static_cast<mode_t>(mode)) != 0) return LastErrnoError();
    return {};
}

std::error_code FileReplacement::SetPermissionsForNewFile(unsigned mode) {
    return SetPermissions(mode & ~CurrentUmask());
}

std::error_code FileReplacement::Flush() {
    if (m_fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    // The content must be on the disk before its name is: otherwise a power cut
    // can leave the new name over an empty or partial file.
    if (::fdatasync(m_fd) != 0) return LastErrnoError();
    // Linux has released the descriptor even when close reports EINTR.
    if (::close(std::exchange(m_fd, -1)) != 0 && errno != EINTR) return LastErrnoError();
    return {};
}

std::error_code FileReplacement::CloseFlushed() {
    if (m_fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
    // Nothing is left to write after the flush: the wait reports what failed
    // to be written of this file since it was opened, also in writeback begun
    // before the flush, which the flush itself does not report.
    constexpr unsigned kWriteAndWait =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(m_fd, 0, 0, kWriteAndWait) != 0) return LastErrnoError();
    if (::close(std::exchange(m_fd, -1)) != 0 && errno != EINTR) return LastErrnoError();
    return {};
}

std::error_code FileReplacement::Commit(const std::optional<std::string>& setAside) {
    if (m_fd >= 0 || m_temporary.empty())
        return std::make_error_code(std::errc::operation_not_permitted);
    if (setAside) {
        // A second link keeps the old file under both names until the rename
        // takes the target's; where links are refused, a rename sets it aside.
        if (::link(m_target.c_str(), setAside->c_str()) != 0 && errno != ENOENT &&
            ::rename(m_target.c_str(), setAside->c_str()) != 0 && errno != ENOENT)
            return LastErrnoError();
    }
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) return LastErrnoError();
    m_temporary.clear();
    return {};
}

bool IsFileInUse(const std::string& path) {
    // O_NONBLOCK: a file another process holds a lease on refuses at once instead
    // of making us wait. Opening for writing neither creates nor truncates here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno != ENOENT;
    const bool leased = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (leased) {
        // Given up at once, before anyone can be made to wait for it; the kernel
        // would also name us to receive SIGIO, which ends a process by default.
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    }
    ::close(fd);
    return !leased;
}

ErrorOr<unsigned> FilePermissions(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return LastErrnoError();
    return static_cast<unsigned>(info.st_mode & 0777);
}

}  // namespace platform
