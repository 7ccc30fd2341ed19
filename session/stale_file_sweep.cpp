#include "session/stale_file_sweep.h"

#include <string_view>

#include "platform/directory.h"
#include "session/file_suffixes.h"
#include "session/item_name.h"

namespace {


bool IsSetAsideName(const std::string& name) { return name.ends_with(kSetAsideSuffix); }

}  // namespace

void DeleteStaleFiles(const std::string& folder) {
    // An empty name would become "/", the whole machine: there is nothing to sweep.
    if (folder.empty()) return;
    std::string path = ToLocalPath(folder);
    if (path.back() != '/') path += '/';
    for (const platform::DirectoryEntry& entry : platform::ListDirectory(path)) {
        if (entry.isDirectory) {
            if (entry.name != "." && entry.name != "..") DeleteStaleFiles(path + entry.name + '/');
        } else if (IsSetAsideName(entry.name)) {
            platform::RemoveFile(path + entry.name);
        }
    }
}
