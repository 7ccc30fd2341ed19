/*
 * Streams a file through one reused buffer to a callback, so memory use does not grow with the
 * file. The descriptor belongs to a local object and is closed on every way out, also when consume
 * throws.
 */
#include "tools/publish/chunked_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// The most one read asks for, 1048576 bytes; a piece can be shorter.
constexpr size_t kChunkBytes = 1 << 20;

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int Descriptor() const { return m_fd; }

private:
    int m_fd;
};

// Takes its reason from errno, so call it straight after the failed call.
std::runtime_error ReadError(const std::filesystem::path& path) {
    return std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

uint64_t ReadInChunks(const std::filesystem::path& path,
                      const std::function<bool(const char* data, size_t length)>& consume) {
    ReadOnlyFile file(path);
    if (file.Descriptor() < 0) throw ReadError(path);
    ::posix_fadvise(file.Descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::vector<char> buffer(kChunkBytes);
    uint64_t total = 0;
    for (;;) {
        ssize_t count = ::read(file.Descriptor(), buffer.data(), buffer.size());
        // A signal came before any byte was read, so asking again loses nothing.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throw ReadError(path);
        if (count == 0) return total;
        // Counted before consume answers, so the piece it stops at is included.
        total += static_cast<uint64_t>(count);
        if (!consume(buffer.data(), static_cast<size_t>(count))) return total;
    }
}
