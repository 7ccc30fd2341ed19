#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>

#include "platform/atomic_file.h"
#include "platform/directory.h"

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

std::error_code CopyContent(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) return {};
        if (got < 0) {
            if (errno == EINTR) continue;
            return LastErrnoError();
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return LastErrnoError();
            }
            done += put;
        }
    }
}

std::error_code ResultOf(int systemCallResult) {
    return systemCallResult == 0 ? std::error_code() : LastErrnoError();
}

}  // namespace

std::error_code MakeDirectory(const std::string& path) {
    return ResultOf(::mkdir(path.c_str(), 0777));
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

ErrorOr<std::vector<DirectoryEntry>> ListDirectory(const std::string& folder) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return LastErrnoError();
    std::vector<DirectoryEntry> entries;
    // readdir tells its end from a failure only through errno.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get()))
        entries.push_back({entry->d_name, IsDirectoryEntry(folder, *entry)});
    if (errno != 0) return LastErrnoError();
    return entries;
}

std::error_code RemoveFile(const std::string& path) { return ResultOf(::unlink(path.c_str())); }

bool CanReadAndWrite(const std::string& path) { return ::access(path.c_str(), R_OK | W_OK) == 0; }

std::error_code CopyFileOver(const std::string& source, const std::string& destination) {
    FileDescriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (from.Get() < 0 || ::fstat(from.Get(), &info) != 0) return LastErrnoError();
    // Copying a file onto itself would empty it before reading it.
    struct stat target;
    if (::stat(destination.c_str(), &target) == 0 && target.st_dev == info.st_dev &&
        target.st_ino == info.st_ino)
        return std::make_error_code(std::errc::invalid_argument);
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

std::error_code FlushFolder(const std::string& folder) {
    FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.Get() < 0) return LastErrnoError();
    return ResultOf(::fsync(opened.Get()));
}

std::error_code FlushFileSystems(const std::set<std::string>& folders) {
    std::set<dev_t> flushed;
    for (const std::string& folder : folders) {
        FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info;
        if (opened.Get() < 0 || ::fstat(opened.Get(), &info) != 0) return LastErrnoError();
        if (!flushed.insert(info.st_dev).second) continue;
        if (::syncfs(opened.Get()) != 0) return LastErrnoError();
    }
    return {};
}

std::error_code MoveWithoutReplacing(const std::string& source, const std::string& destination) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS) return LastErrnoError();
    // File systems that cannot rename without replacing: a second name made with
    // link fails on an existing destination just the same.
    if (::link(source.c_str(), destination.c_str()) != 0) return LastErrnoError();
    if (::unlink(source.c_str()) == 0) return {};
    const std::error_code error = LastErrnoError();
    ::unlink(destination.c_str());
    return error;
}

}  // namespace platform
