#pragma once
// The files the publisher keeps for itself at the top of a server folder. No
// release may bring a file of these names, and no clean-up ever deletes them.
#include <array>
#include <string_view>

#include "tools/publish/published_manifest.h"

// Held by the publisher that works in the folder (a flock, see FolderLock), and
// never removed. A dot-name: it names no file of the release.
inline constexpr char kLockFileName[] = ".veltrin-publish.lock";
// Lists the renames that put a staged release in place; present only while they
// are done, or after a publish that stopped among them (see release_switch.h).
inline constexpr char kJournalFileName[] = ".veltrin-publish.journal";
// Which releases' by-hash files the folder keeps (see kept_releases.h).
inline constexpr char kKeptReleasesFileName[] = ".veltrin-publish.releases";

inline constexpr std::array<std::string_view, 5> kPublisherOwnNames = {
    kManifestFileName, kSignatureFileName, kLockFileName, kJournalFileName, kKeptReleasesFileName};
