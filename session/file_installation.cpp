#include "session/file_installation.h"

#include "platform/directory.h"
#include "release/item_name.h"

bool DirectoryExists(const std::string& path) {
    std::string local = ToLocalPath(path);
    if (local.size() > 1 && local.back() == '/') local.pop_back();
    return platform::IsDirectory(local);
}

bool CreateDirectoryTree(const std::string& folder) {
    if (DirectoryExists(folder)) return true;
    std::string path = ToLocalPath(folder);
    if (!path.empty() && path.back() == '/') path.pop_back();
    size_t separator = path.rfind('/');
    if (separator == std::string::npos) return false;
    // An empty parent is the root, which always exists, as a drive does on Windows.
    std::string parent = path.substr(0, separator);
    if (!parent.empty() && !DirectoryExists(parent) && !CreateDirectoryTree(parent)) return false;
    // Someone else may have made it in the meantime; it exists all the same.
    return !platform::MakeDirectory(path) || platform::IsDirectory(path);
}

bool MoveFileOver(const std::string& source, const std::string& destination) {
    std::string from = ToLocalPath(source);
    std::string to = ToLocalPath(destination);
    if (platform::CanReadAndWrite(from))
        return !platform::CopyFileOver(from, to) && !platform::RemoveFile(from);
    return !platform::MoveWithoutReplacing(from, to);
}
