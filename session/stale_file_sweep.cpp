#include "session/stale_file_sweep.h"

#include <string_view>

#include "platform/directory.h"
#include "release/file_suffixes.h"
#include "release/item_name.h"

namespace {

bool IsSetAsideName(const std::string& name) { return name.ends_with(kSetAsideSuffix); }

}  // namespace

void DeleteStaleFiles(const std::string& folder) {
    // An empty name would become "/", the whole machine: there is nothing to sweep.
    if (folder.empty()) return;
    std::string path = ToLocalPath(folder);
    if (path.back() != '/') path += '/';
    // A folder that cannot be read has nothing this sweep could delete either.
    const platform::ErrorOr<std::vector<platform::DirectoryEntry>> entries =
        platform::ListDirectory(path);
    if (!entries) return;
    for (const platform::DirectoryEntry& entry : *entries) {
        if (entry.isDirectory) {
            if (entry.name != "." && entry.name != "..") DeleteStaleFiles(path + entry.name + '/');
        } else if (IsSetAsideName(entry.name)) {
            platform::RemoveFile(path + entry.name);
        }
    }
}
