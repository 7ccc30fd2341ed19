#pragma once
// Putting a release's manifest, and its signature when it is signed, in place of
// the ones a server folder serves.
#include <filesystem>
#include <optional>
#include <string>

struct ManifestReplacement {
    std::string manifest;                  // the text of update.xml
    std::optional<std::string> signature;  // of update.xml.minisig; none when unsigned
};

// Writes both files under temporary names, brings them to the disk and only then
// renames them into place. An unsigned release removes the signature an earlier
// signed one left, which would no longer match. Returns whether it removed one.
// Throws std::runtime_error on failure.
bool ReplaceManifest(const std::filesystem::path& folder, const ManifestReplacement& replacement);
