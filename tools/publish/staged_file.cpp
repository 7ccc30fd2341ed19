#include "tools/publish/staged_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// The web server reads the payloads under its own user; mkstemp's 0600 would
// hide them from it.
constexpr mode_t kServedFileMode = 0644;

// Leftovers of an interrupted run carry this prefix; the next run renames those
// its journal names into place and sweeps the rest with the other files no
// manifest lists.
constexpr char kTemporaryPattern[] = ".publishing-XXXXXX";

// Runs of zeros at least this long are left as holes: a sparse release file
// stays sparse on the server, and reads back the same.
constexpr size_t kSmallestHole = 64 * 1024;

bool AllZero(const char* data, size_t length) {
    return length > 0 && data[0] == 0 && std::memcmp(data, data + 1, length - 1) == 0;
}

std::runtime_error SystemError(const std::string& what, const std::filesystem::path& path) {
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

StagedFile::StagedFile(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error("cannot create " + folder.string() + ": " + error.message());
    std::string pattern = (folder / kTemporaryPattern).string();
    m_fd = ::mkstemp(pattern.data());
    if (m_fd < 0) throw SystemError("cannot create a temporary file in", folder);
    m_path = pattern;
    if (::fchmod(m_fd, kServedFileMode) != 0) throw SystemError("cannot set the mode of", m_path);
}

StagedFile::~StagedFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_kept) ::unlink(m_path.c_str());
}

void StagedFile::Write(const char* data, size_t length) {
    if (length >= kSmallestHole && AllZero(data, length)) {
        if (::lseek(m_fd, static_cast<off_t>(length), SEEK_CUR) < 0)
            throw SystemError("cannot write", m_path);
        m_endsInHole = true;
        return;
    }
    m_endsInHole = false;
    while (length > 0) {
        ssize_t written = ::write(m_fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw SystemError("cannot write", m_path);
        data += written;
        length -= static_cast<size_t>(written);
    }
}

void StagedFile::FlushAndClose() {
    // A hole at the end is no content until the file's length reaches past it.
    if (m_endsInHole) {
        const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
        if (end < 0 || ::ftruncate(m_fd, end) != 0) throw SystemError("cannot write", m_path);
    }
    if (::fsync(m_fd) != 0) throw SystemError("cannot flush", m_path);
    if (::close(m_fd) != 0) {
        m_fd = -1;
        throw SystemError("cannot close", m_path);
    }
    m_fd = -1;
}

void StagedFile::CommitAs(const std::filesystem::path& target) {
    if (m_fd >= 0) FlushAndClose();
    if (::rename(m_path.c_str(), target.c_str()) != 0)
        throw SystemError("cannot rename to", target);
    m_kept = true;
}
