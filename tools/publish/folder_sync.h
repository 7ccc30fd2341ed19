#pragma once
// Making the names in a server folder durable: a rename, or a new file or folder,
// is on the disk only once the folder that holds its entry has been flushed.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// Flushes folder. Throws std::runtime_error on failure.
void SyncFolder(const std::filesystem::path& folder);

// The folders to flush so that every name in names (relative to root, "/"
// between folders) is durable: the folder that holds each, and every folder
// above it up to root, since a folder made for it is itself an entry in its
// parent.
std::set<std::filesystem::path> FoldersHolding(const std::filesystem::path& root,
                                               const std::vector<std::string>& names);

// Flushes FoldersHolding(root, names). Throws std::runtime_error on failure.
void SyncFoldersHolding(const std::filesystem::path& root, const std::vector<std::string>& names);
