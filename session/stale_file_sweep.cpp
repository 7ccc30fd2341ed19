#include "session/stale_file_sweep.h"

#include <string_view>

#include "platform/directory.h"
#include "release/file_suffixes.h"
#include "release/item_name.h"

namespace {

bool IsSetAsideName(const std::string& name) { return name.ends_with(kSetAsideSuffix); }

void SweepFolder(const std::string& folder, std::vector<std::string>& kept) {
    // A folder that cannot be read has nothing this sweep could delete either.
    const platform::ErrorOr<std::vector<platform::DirectoryEntry>> entries =
        platform::ListDirectory(folder);
    if (!entries) return;
    for (const platform::DirectoryEntry& entry : *entries) {
        if (entry.isDirectory) {
            if (entry.name != "." && entry.name != "..")
                SweepFolder(folder + entry.name + '/', kept);
        } else if (IsPartialDownloadName(entry.name)) {
            kept.push_back(folder + entry.name);
        } else if (IsSetAsideName(entry.name)) {
            platform::RemoveFile(folder + entry.name);
        }
    }
}

}  // namespace

std::vector<std::string> DeleteStaleFiles(const std::string& folder) {
    std::vector<std::string> kept;
    // An empty name would become "/", the whole machine: there is nothing to sweep.
    if (folder.empty()) return kept;
    std::string path = ToLocalPath(folder);
    if (path.back() != '/') path += '/';
    SweepFolder(path, kept);
    return kept;
}
