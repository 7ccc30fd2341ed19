/*
 * Decides whether a publish may write into an output folder, before anything is written there.
 * CheckServerFolder runs its tests in order and returns at the first that fails, so the result
 * holds at most one refusal. Both paths are normalised before they are compared, so that links or
 * a relative spelling do not hide that one folder contains the other.
 */
#include "tools/publish/server_folder_check.h"

#include <algorithm>

#include "tools/publish/published_manifest.h"
#include "tools/publish/publisher_own_files.h"

namespace fs = std::filesystem;

namespace {

// Equal paths are within each other, so giving one folder as both release and output is refused
// too.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    auto [outerEnd, innerAt] =
        std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return outerEnd == outer.end();
}

// Without a trailing separator, whose empty last element would defeat IsWithin.
fs::path Normalised(const fs::path& path) {
    std::error_code error;
    // weakly_canonical resolves the part of the path that exists and keeps the rest, since the
    // output may not have been created yet.
    fs::path normal = fs::weakly_canonical(path, error);
    if (error) normal = fs::absolute(path).lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

// A publish that stopped before its first manifest leaves payloads without one,
// but the lock file, taken first, marks the folder as this tool's.
bool HoldsPublisherFiles(const fs::path& folder) {
    std::error_code error;
    for (std::string_view own : kPublisherOwnNames)
        if (fs::exists(folder / own, error)) return true;
    return false;
}

}  // namespace

std::vector<Refusal> CheckServerFolder(const fs::path& release, const fs::path& output) {
    std::error_code error;
    const std::string subject = output.string();
    if (fs::exists(output, error) && !fs::is_directory(output, error))
        return {{subject, "the server folder is not a folder"}};
    const fs::path releasePath = Normalised(release);
    const fs::path outputPath = Normalised(output);
    if (IsWithin(outputPath, releasePath))
        return {{subject, "the server folder lies inside the release"}};
    if (IsWithin(releasePath, outputPath))
        return {{subject, "the release lies inside the server folder"}};
    if (fs::is_directory(output, error) && !fs::is_empty(output, error) &&
        !HoldsPublisherFiles(output))
        return {{subject, "the server folder holds files but no " + std::string(kManifestFileName) +
                              "; publish into an empty folder or one this tool wrote"}};
    // An absent or empty output gets this far too, so this relies on ReadPublishedManifest telling
    // a missing manifest from an unreadable one.
    if (!ReadPublishedManifest(output))
        return {{(output / kManifestFileName).string(), "the published manifest cannot be read"}};
    return {};
}
