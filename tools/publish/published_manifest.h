#pragma once
// The manifest a server folder serves, "update.xml": read back to learn what the
// previous release published, and written last so that it only ever lists
// payloads that are already in place.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr char kManifestFileName[] = "update.xml";

struct PublishedItem {
    std::string name;  // as served: ends in ".zlib" when compressed
    uint64_t size = 0;
    std::string version;
};

struct PublishedManifest {
    std::string name;
    std::string startExe;
    std::vector<PublishedItem> items;
};

// The items of the manifest in folder: none when there is no manifest, nothing
// when there is one that cannot be parsed.
std::optional<std::vector<PublishedItem>> ReadPublishedItems(const std::filesystem::path& folder);

// The manifest's text: UTF-8 XML with a declaration.
std::string ManifestText(const PublishedManifest& manifest);

// Replaces folder's manifest in one rename. Throws std::runtime_error on failure.
void ReplaceManifest(const std::filesystem::path& folder, const PublishedManifest& manifest);
