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

// Leftovers of an interrupted run carry this prefix; the next run sweeps them
// with the other files no manifest lists.
constexpr char kTemporaryPattern[] = ".publishing-XXXXXX";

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
    while (length > 0) {
        ssize_t written = ::write(m_fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw SystemError("cannot write", m_path);
        data += written;
        length -= static_cast<size_t>(written);
    }
}

void StagedFile::FlushAndClose() {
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
