#include "platform/directory.h"

#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace platform {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool Close() {
        int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 || errno == EINTR;
    }

private:
    int m_fd;
};

bool IsDirectoryEntry(const std::string& folder, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    // Some file systems leave the type out of the listing; ask without following
    // a link, so that a link to a folder stays a link.
    struct stat info;
    std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + entry.d_name;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CopyContent(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += put;
        }
    }
}

}  // namespace

bool MakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool IsDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<DirectoryEntry> ListDirectory(const std::string& folder) {
    std::vector<DirectoryEntry> entries;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return entries;
    while (const dirent* entry = ::readdir(dir.get()))
        entries.push_back({entry->d_name, IsDirectoryEntry(folder, *entry)});
    return entries;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool CanReadAndWrite(const std::string& path) { return ::access(path.c_str(), R_OK | W_OK) == 0; }

bool CopyFileOver(const std::string& source, const std::string& destination) {
    FileDescriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (from.Get() < 0 || ::fstat(from.Get(), &info) != 0) return false;
    // Copying a file onto itself would empty it before reading it.
    struct stat target;
    if (::stat(destination.c_str(), &target) == 0 && target.st_dev == info.st_dev &&
        target.st_ino == info.st_ino)
        return false;
    // The destination is replaced in one step, so a copy cut short (a full disk)
    // leaves it as it was rather than half written.
    return ReplaceFileAtomically(
        destination, [&from](FILE* file) { return CopyContent(from.Get(), fileno(file)); },
        info.st_mode & 07777);
}

bool PathExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool MoveWithoutReplacing(const std::string& source, const std::string& destination) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems that cannot rename without replacing: a second name made with
    // link fails on an existing destination just the same.
    if (::link(source.c_str(), destination.c_str()) != 0) return false;
    if (::unlink(source.c_str()) == 0) return true;
    ::unlink(destination.c_str());
    return false;
}

}  // namespace platform
