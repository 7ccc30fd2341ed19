#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/error_or.h"
#include "platform/rotating_log.h"

namespace platform {
namespace {

// Enough for every other appender to have turned the file over meanwhile.
constexpr int kAttempts = 8;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

std::error_code WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return LastErrnoError();
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

}  // namespace

std::error_code AppendToRotatingLog(const std::string& path, std::string_view text,
                                    uint64_t limit) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const Descriptor file(
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (file.Get() < 0) return LastErrnoError();
        // The lock belongs to this opening of the file: it holds against other
        // threads of this process too, and goes with the descriptor.
        while (::flock(file.Get(), LOCK_EX) != 0)
            if (errno != EINTR) return LastErrnoError();
        struct stat opened;
        struct stat named;
        if (::fstat(file.Get(), &opened) != 0) return LastErrnoError();
        // Another appender turned the file over while this one waited: the name
        // now holds a newer file.
        if (::stat(path.c_str(), &named) != 0 || named.st_ino != opened.st_ino ||
            named.st_dev != opened.st_dev)
            continue;
        if (opened.st_size > 0 && static_cast<uint64_t>(opened.st_size) + text.size() > limit) {
            if (::rename(path.c_str(), (path + ".1").c_str()) != 0) return LastErrnoError();
            continue;
        }
        return WriteAll(file.Get(), text);
    }
    return std::make_error_code(std::errc::resource_unavailable_try_again);
}

}  // namespace platform
