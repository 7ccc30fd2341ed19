#pragma once
// The server folder's by-hash/ files: every payload and chunk index a release
// lists, served under its SHA-256 as well as under its name. The bytes under
// such a name never change, so caches may keep them for ever, and a player
// holding an older manifest finds its payloads there after a new release took
// their names.
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

struct ByHashPayload {
    std::string sha256;
    // A file holding those bytes: the staged payload of a file written this
    // time, or the served one of a file kept.
    std::filesystem::path file;
};

// Puts every payload in place at by-hash/<sha256> unless a file of those bytes
// is there already: a hard link to its file, or a copy where the file system
// cannot link, staged and renamed into place whole. A file found there with
// other bytes is replaced. Returns once the names are on the disk, so that a
// manifest naming them may follow. Throws std::runtime_error on failure.
void PlaceByHash(const std::filesystem::path& folder, const std::vector<ByHashPayload>& payloads);

// Deletes each by-hash file whose hash is not in kept; returns how many. Other
// files in by-hash/ are left to the sweep of what no manifest lists. Throws
// std::runtime_error when one cannot be deleted.
size_t DeleteUnkeptByHash(const std::filesystem::path& folder, const std::set<std::string>& kept);

// The by-hash files in folder, by their names relative to it ("by-hash/<sha256>").
std::set<std::string> ByHashNamesIn(const std::filesystem::path& folder);
