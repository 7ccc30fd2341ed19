#include "tools/publish/folder_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;

void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + folder.string() + ": " + std::strerror(errno));
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throw std::runtime_error("cannot flush " + folder.string() + ": " + std::strerror(error));
}

std::set<fs::path> FoldersHolding(const fs::path& root, const std::vector<std::string>& names) {
    std::set<fs::path> folders;
    for (const std::string& name : names) {
        fs::path folder = root;
        folders.insert(folder);
        const fs::path relative = fs::path(name).parent_path();
        for (const fs::path& segment : relative) folders.insert(folder /= segment);
    }
    return folders;
}

void SyncFoldersHolding(const fs::path& root, const std::vector<std::string>& names) {
    for (const fs::path& folder : FoldersHolding(root, names)) SyncFolder(folder);
}
