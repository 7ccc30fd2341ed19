/*
 * Lists what to delete in one pass over the folder and deletes afterwards, files before folders,
 * so that folders emptied by the first deletions can go too.
 */
#include "tools/publish/stale_payloads.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "tools/publish/publisher_own_files.h"

namespace fs = std::filesystem;

namespace {

void Remove(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    if (error) throw std::runtime_error("cannot delete " + path.string() + ": " + error.message());
}

}  // namespace

size_t DeleteUnlisted(const fs::path& folder, const std::set<std::string>& listed) {
    std::vector<fs::path> unlisted;
    std::vector<fs::path> folders;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        // The whole relative name is compared, so the publisher's own names are spared only at the
        // top of the folder.
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        // A link to a folder is handled as a file: the link itself is removed, not what it points
        // to.
        if (entry.is_directory() && !entry.is_symlink())
            folders.push_back(entry.path());
        else if (!listed.contains(name) &&
                 std::ranges::find(kPublisherOwnNames, name) == kPublisherOwnNames.end())
            unlisted.push_back(entry.path());
    }
    for (const fs::path& path : unlisted) Remove(path);
    // Deepest first, so that a folder holding only empty folders goes too.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        if (fs::is_empty(*it)) Remove(*it);
    return unlisted.size();
}
