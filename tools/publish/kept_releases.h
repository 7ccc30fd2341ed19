#pragma once
// Which releases' by-hash files a server folder keeps: the release it serves and
// the few before it, newest first. A player that fetched one of their manifests
// just before a publish still finds every payload it names by hash; older
// releases' by-hash files go. Written down in the server folder, in the
// publisher's own file, after each switch.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/publish/published_manifest.h"

struct ReleaseHashes {
    uint64_t serial = 0;
    std::set<std::string> sha256;  // of every payload and chunk index it lists
};

using KeptReleases = std::vector<ReleaseHashes>;  // newest first

// The record in folder: none when there is none yet, nothing when it cannot be
// read or is damaged.
std::optional<KeptReleases> ReadKeptReleases(const std::filesystem::path& folder);
// Puts the record in place whole, on the disk. Throws std::runtime_error on
// failure.
void WriteKeptReleases(const std::filesystem::path& folder, const KeptReleases& releases);

// The hashes a manifest serves its payloads by; nothing when it does not
// announce them (no by-hash file was written for it).
std::optional<ReleaseHashes> HashesServedBy(const PublishedManifest& manifest);

// The count newest releases: current, then the release served before it, then
// those recorded before that one (a record that missed the release served
// before, by a publish that stopped after its switch, loses nothing).
KeptReleases NextKeptReleases(const ReleaseHashes& current,
                              const std::optional<ReleaseHashes>& previous,
                              const KeptReleases& recorded, size_t count);

// Every hash the releases name.
std::set<std::string> AllHashes(const KeptReleases& releases);
