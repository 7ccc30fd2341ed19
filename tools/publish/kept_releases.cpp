/*
 * Keeps the record of which releases' hashes a server folder still serves. HashesServedBy turns a
 * manifest into an entry, NextKeptReleases merges the current, previous and recorded entries into
 * the next record, and AllHashes flattens a record into one set. Reading accepts the whole text or
 * none of it.
 */
#include "tools/publish/kept_releases.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

#include "signing/sha256_digest.h"
#include "tools/publish/folder_sync.h"
#include "tools/publish/headed_lines.h"
#include "tools/publish/publisher_own_files.h"
#include "tools/publish/staged_file.h"

namespace fs = std::filesystem;

namespace {

// A release's line, then one line per hash.
constexpr std::string_view kHeading = "veltrin-publish releases 1";
// The space belongs to the prefix, so the serial starts right after it.
constexpr std::string_view kRelease = "release ";

std::optional<uint64_t> SerialIn(std::string_view text) {
    uint64_t serial = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), serial);
    // The number must fill the text: "12x" stops early, while an empty text or a value beyond 64
    // bits gives an error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return serial;
}

// Writes what ParseKeptReleases reads, so change the two together. The set gives the hashes in
// sorted order.
std::string KeptReleasesText(const KeptReleases& releases) {
    std::string text = std::string(kHeading) + "\n";
    for (const ReleaseHashes& release : releases) {
        text += std::string(kRelease) + std::to_string(release.serial) + "\n";
        for (const std::string& sha256 : release.sha256) text += sha256 + "\n";
    }
    return text;
}

// The releases text lists; nothing when it is damaged.
std::optional<KeptReleases> ParseKeptReleases(std::string_view text) {
    const std::optional<std::vector<std::string_view>> lines = HeadedLines(text, kHeading);
    if (!lines) return std::nullopt;
    KeptReleases releases;
    for (const std::string_view line : *lines) {
        if (line.starts_with(kRelease)) {
            const std::optional<uint64_t> serial = SerialIn(line.substr(kRelease.size()));
            if (!serial) return std::nullopt;
            // The hash lines that follow belong to this release until the next release line. A
            // hash before the first one has no owner and counts as damage.
            releases.push_back({*serial, {}});
        } else if (!releases.empty() && IsSha256Hex(line)) {
            releases.back().sha256.insert(std::string(line));
        } else {
            return std::nullopt;
        }
    }
    return releases;
}

}  // namespace

std::optional<KeptReleases> ReadKeptReleases(const fs::path& folder) {
    const fs::path path = folder / kKeptReleasesFileName;
    std::error_code error;
    if (!fs::exists(path, error)) return KeptReleases{};
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return ParseKeptReleases(text.str());
}

void WriteKeptReleases(const fs::path& folder, const KeptReleases& releases) {
    StagedFile staged(folder);
    const std::string text = KeptReleasesText(releases);
    staged.Write(text.data(), text.size());
    staged.CommitAs(folder / kKeptReleasesFileName);
    // After the rename, since it is the folder's new entry that has to reach the disk.
    SyncFolder(folder);
}

std::optional<ReleaseHashes> HashesServedBy(const PublishedManifest& manifest) {
    if (!manifest.byHash) return std::nullopt;
    // A manifest without a serial counts as 0, which sorts it behind every release with a higher
    // one.
    ReleaseHashes hashes{manifest.serial.value_or(0), {}};
    for (const PublishedItem& item : manifest.items) {
        if (IsSha256Hex(item.sha256)) hashes.sha256.insert(item.sha256);
        if (IsSha256Hex(item.chunkIndexSha256)) hashes.sha256.insert(item.chunkIndexSha256);
    }
    return hashes;
}

KeptReleases NextKeptReleases(const ReleaseHashes& current,
                              const std::optional<ReleaseHashes>& previous,
                              const KeptReleases& recorded, size_t count) {
    KeptReleases next{current};
    // The serial of the release taken last. Only a lower one may follow, which keeps the list
    // newest first and free of duplicates, even when previous and recorded name the same release.
    uint64_t below = current.serial;
    if (previous && previous->serial < below) {
        next.push_back(*previous);
        below = previous->serial;
    }
    for (const ReleaseHashes& release : recorded) {
        // With current 9, previous 8 and recorded 8, 7 and 5, the recorded 8 is skipped and the
        // list becomes 9, 8, 7, 5.
        if (release.serial >= below) continue;
        next.push_back(release);
        below = release.serial;
    }
    // Cuts from the back, so the oldest go first: a count of 3 leaves 9, 8, 7.
    if (next.size() > count) next.resize(count);
    return next;
}

// A hash shared by several releases appears once, and stays in the set as long as one of them is
// kept.
std::set<std::string> AllHashes(const KeptReleases& releases) {
    std::set<std::string> hashes;
    for (const ReleaseHashes& release : releases)
        hashes.insert(release.sha256.begin(), release.sha256.end());
    return hashes;
}
