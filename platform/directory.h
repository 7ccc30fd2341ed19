#pragma once
// Folders and the names in them: creating, testing, listing, removing, copying
// and moving. Every call runs on the caller's thread and returns when the file
// system has answered.
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/error_or.h"

namespace platform {

// Creates one folder (the umask applies); EEXIST when the name is taken.
std::error_code MakeDirectory(const std::string& path);

// True when path names a folder, following links.
bool IsDirectory(const std::string& path);

struct DirectoryEntry {
    std::string name;
    // A real folder; a link is never one, wherever it points.
    bool isDirectory = false;
};

// The entries of a folder in the order the file system gives them, "." and ".."
// included, or why the folder cannot be read.
ErrorOr<std::vector<DirectoryEntry>> ListDirectory(const std::string& folder);

// Removes a name that is not a folder; a link goes, never what it points to.
std::error_code RemoveFile(const std::string& path);

// True when the process may both read and write the file at path.
bool CanReadAndWrite(const std::string& path);

// Copies source onto destination, which takes the source's permission bits and is
// replaced in one step. EINVAL when both name the same file.
std::error_code CopyFileOver(const std::string& source, const std::string& destination);

// Whether anything (file, folder, link target) exists at path.
bool PathExists(const std::string& path);

// Puts the folder's entries on the disk: names made, renamed or removed in it
// survive a power cut once this returns.
std::error_code FlushFolder(const std::string& folder);

// Puts on the disk whatever was written to the file systems holding these
// folders: files' contents (FileReplacement::CloseFlushed then closes them),
// the files' own records, and names made, renamed or removed. Each file system is flushed once,
// however many of the folders it holds: a group of files pays for one flush of
// the disk instead of one per file and per folder.
std::error_code FlushFileSystems(const std::set<std::string>& folders);

// Renames source to destination; EEXIST when destination already exists.
std::error_code MoveWithoutReplacing(const std::string& source, const std::string& destination);

}  // namespace platform
