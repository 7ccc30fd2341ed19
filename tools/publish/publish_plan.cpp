/*
 * Decides for each file of a release whether the payload already in the server folder can stay.
 * Files and earlier items are paired by installed name, which is the served name without its
 * compression suffix; an item is kept only if version, form, chunking and the payload on disk all
 * agree. The plan points into the caller's files, so that vector must outlive it.
 */
#include "tools/publish/publish_plan.h"

#include <map>
#include <set>

#include "release/file_suffixes.h"
#include "tools/publish/payload_writer.h"

namespace fs = std::filesystem;

namespace {

bool IsCompressed(const std::string& servedName) { return servedName.ends_with(kCompressedSuffix); }

std::string InstalledName(const std::string& servedName) {
    return IsCompressed(servedName)
               ? servedName.substr(0, servedName.size() - kCompressedSuffix.size())
               : servedName;
}

// An empty file is the odd case: Never accepts it only compressed, and any other size only plain.
// Always accepts a plain payload just where the content cannot be served compressed.
bool FormSuits(CompressionMode mode, bool compressed, uint64_t contentSize) {
    switch (mode) {
        case CompressionMode::Always:
            return compressed || !CanBeServedCompressed(contentSize);
        case CompressionMode::Never:
            return compressed == (contentSize == 0);
        case CompressionMode::Auto:
            return true;
    }
    return true;
}

// Compares size and presence without reading the payload; a file that is missing counts as not in
// place rather than throwing.
bool PayloadInPlace(const fs::path& outputFolder, const PublishedItem& item) {
    std::error_code error;
    const fs::path payload = outputFolder / item.name;
    if (!fs::is_regular_file(payload, error) || fs::file_size(payload, error) != item.size)
        return false;
    return item.chunkIndex.empty() || fs::is_regular_file(outputFolder / item.chunkIndex, error);
}

}  // namespace

// Zero needs its own test, since every size is at least 0. With 8388608, a file of exactly that
// size is chunked and one a byte smaller is not.
bool IsChunked(uint64_t contentSize, uint64_t deltaAbove) {
    return deltaAbove > 0 && contentSize >= deltaAbove;
}

const PublishedItem* PreviousItemOf(const std::vector<PublishedItem>& previous,
                                    const std::string& name) {
    for (const PublishedItem& item : previous)
        if (InstalledName(item.name) == name) return &item;
    return nullptr;
}

PublishPlan PlanPublish(const std::vector<ReleaseFile>& files,
                        const std::vector<std::string>& versions,
                        const std::vector<PublishedItem>& previous, const fs::path& outputFolder,
                        CompressionMode mode, uint64_t deltaAbove) {
    std::map<std::string, const PublishedItem*> previousByFile;
    for (const PublishedItem& item : previous) previousByFile[InstalledName(item.name)] = &item;

    PublishPlan plan;
    std::set<std::string> released;
    for (size_t i = 0; i < files.size(); ++i) {
        PlannedFile planned{&files[i], versions[i], Change::New, std::nullopt};
        released.insert(files[i].name);
        auto found = previousByFile.find(files[i].name);
        if (found != previousByFile.end()) {
            const PublishedItem& item = *found->second;
            // The disk is consulted last, after the cheap comparisons. The != holds when an index
            // is listed exactly where chunking is due.
            const bool same = item.version == versions[i] &&
                              FormSuits(mode, IsCompressed(item.name), files[i].size) &&
                              item.chunkIndex.empty() != IsChunked(files[i].size, deltaAbove) &&
                              PayloadInPlace(outputFolder, item);
            planned.change = same ? Change::Unchanged : Change::Changed;
            if (same) planned.published = item;
        }
        plan.files.push_back(std::move(planned));
    }
    for (const auto& [name, item] : previousByFile)
        if (!released.contains(name)) plan.withdrawn.push_back(name);
    return plan;
}
