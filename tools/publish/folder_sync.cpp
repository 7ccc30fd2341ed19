/*
 * Works out which folders a list of relative names touches and flushes them one by one, stopping
 * with an exception at the first failure.
 */
#include "tools/publish/folder_sync.h"

#include <stdexcept>

#include "platform/directory.h"

namespace fs = std::filesystem;

void SyncFolder(const fs::path& folder) {
    if (const std::error_code error = platform::FlushFolder(folder.string()))
        throw std::runtime_error("cannot flush " + folder.string() + ": " + error.message());
}

std::set<fs::path> FoldersHolding(const fs::path& root, const std::vector<std::string>& names) {
    std::set<fs::path> folders;
    for (const std::string& name : names) {
        fs::path folder = root;
        folders.insert(folder);
        const fs::path relative = fs::path(name).parent_path();
        // The path grows by one segment a turn: "a/b/c.bin" adds root/a and root/a/b. A name
        // without a folder adds only root.
        for (const fs::path& segment : relative) folders.insert(folder /= segment);
    }
    return folders;
}

void SyncFoldersHolding(const fs::path& root, const std::vector<std::string>& names) {
    for (const fs::path& folder : FoldersHolding(root, names)) SyncFolder(folder);
}
