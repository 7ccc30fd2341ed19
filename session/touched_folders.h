#pragma once
// The folders of the program folder whose entries changed since they last reached
// the disk. A file renamed into place has its new name in its folder, and a
// folder made for it has its own in its parent; until those are on the disk too,
// a power cut can undo the rename, so the ledger may name the file only after.
//
// Used on the run's thread only; Flush blocks until the disk has answered.
#include <set>
#include <string>
#include <system_error>

class TouchedFolders {
public:
    // root is the program folder, ending in "/".
    explicit TouchedFolders(std::string root);

    // A file took the name path (with "/" separators) somewhere under root: its
    // folder and every folder above it up to root count as touched, since any of
    // them may have been made for it.
    void FileRenamed(const std::string& path);

    // Puts every touched folder on the disk, with one flush of each file system
    // that holds them; one that fails stays touched and its failure is returned.
    std::error_code Flush();

private:
    std::string m_root;
    std::set<std::string> m_folders;
};
