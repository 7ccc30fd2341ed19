/*
 * Keeps a scratch file under a name in the temporary folder, from the constructor's mkostemp to
 * the destructor's unlink. Append and ReadBack loop over partial transfers at explicit offsets,
 * with m_size as the place of the next append. Failures leave through Fail as a TempFileError.
 */
#include "platform/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder && *folder ? folder : "/tmp";
    if (path.back() != '/') path += '/';
    return path;
}

// The message is built from errno, so a caller must get here before another call changes it.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw TempFileError(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

TempFile::TempFile(const std::string& prefix) {
    std::string pattern = TemporaryFolder() + prefix + "XXXXXX";
    m_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) Fail("cannot create", pattern);
    // mkostemp has written the chosen characters over the X's, so pattern now holds the file's
    // real name.
    m_path = pattern;
}

TempFile::~TempFile() {
    close(m_fd);
    unlink(m_path.c_str());
}

void TempFile::Append(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = pwrite(m_fd, bytes, size, static_cast<off_t>(m_size));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) Fail("cannot write", m_path);
        bytes += written;
        size -= static_cast<size_t>(written);
        // Counted per write, so bytes that landed before a later failure remain part of the file.
        m_size += static_cast<uint64_t>(written);
    }
}

void TempFile::ReadBack(void* out, size_t size) const {
    auto* bytes = static_cast<char*>(out);
    off_t offset = 0;
    while (size > 0) {
        const ssize_t got = pread(m_fd, bytes, size, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail("cannot read", m_path);
        if (got == 0) {
            // Reaching the end is no error to pread; errno is set so that Fail has a reason to
            // report.
            errno = EIO;
            Fail("cannot read", m_path);
        }
        bytes += got;
        offset += got;
        size -= static_cast<size_t>(got);
    }
}

}  // namespace platform
