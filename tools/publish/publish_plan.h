#pragma once
// What a release changes against the release the server folder already serves.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/publish/compression_mode.h"
#include "tools/publish/published_manifest.h"
#include "tools/publish/release_scan.h"

enum class Change { New, Changed, Unchanged };

struct PlannedFile {
    const ReleaseFile* file = nullptr;
    std::string version;
    Change change = Change::New;
    // For an unchanged file, its item as already published; its payload stays.
    std::optional<PublishedItem> published;
};

struct PublishPlan {
    std::vector<PlannedFile> files;      // in the release's order
    std::vector<std::string> withdrawn;  // files the previous release had and this one has not
};

// versions[i] is the version of files[i]. A file is unchanged when the previous
// manifest lists it with the same version, its payload is in outputFolder at the
// listed size, its form (compressed or not) suits mode, and it is cut into
// chunks, with its index in place, exactly when it is at least deltaAbove bytes
// (0: never).
PublishPlan PlanPublish(const std::vector<ReleaseFile>& files,
                        const std::vector<std::string>& versions,
                        const std::vector<PublishedItem>& previous,
                        const std::filesystem::path& outputFolder, CompressionMode mode,
                        uint64_t deltaAbove);

// Whether a file of this size is cut into chunks.
bool IsChunked(uint64_t contentSize, uint64_t deltaAbove);

// The item of the previous release that published the file named name (as
// installed), or nothing.
const PublishedItem* PreviousItemOf(const std::vector<PublishedItem>& previous,
                                    const std::string& name);
