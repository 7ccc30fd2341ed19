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
// The manifest's detached signature, where the updater looks for it: the
// manifest's URL with the signature suffix.
inline constexpr char kSignatureFileName[] = "update.xml.minisig";

struct PublishedItem {
    std::string name;  // as served: ends in ".zlib" when compressed
    uint64_t size = 0;
    std::string version;
    std::string sha256;  // of the payload as served; empty when the manifest had none
    // The payload's chunk index and its SHA-256; both empty for a payload not
    // cut into chunks.
    std::string chunkIndex;
    std::string chunkIndexSha256;
};

struct PublishedManifest {
    std::string name;
    std::string startExe;
    std::optional<uint64_t> serial;  // always set on a manifest this tool writes
    std::vector<PublishedItem> items;
    // Whether the root announces that every payload and chunk index is served
    // by its hash too; always on a manifest this tool writes now.
    bool byHash = false;
};

// The manifest in folder: an empty one when there is none, nothing when there is
// one that cannot be parsed. The serial is read as the updater reads it.
std::optional<PublishedManifest> ReadPublishedManifest(const std::filesystem::path& folder);

// The manifest's text: UTF-8 XML with a declaration.
std::string ManifestText(const PublishedManifest& manifest);
