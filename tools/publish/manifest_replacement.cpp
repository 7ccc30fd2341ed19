#include "tools/publish/manifest_replacement.h"

#include <stdexcept>

#include "tools/publish/published_manifest.h"
#include "tools/publish/staged_file.h"

namespace fs = std::filesystem;

namespace {

bool RemoveIfPresent(const fs::path& path) {
    std::error_code error;
    const bool removed = fs::remove(path, error);
    if (error) throw std::runtime_error("cannot delete " + path.string() + ": " + error.message());
    return removed;
}

}  // namespace

bool ReplaceManifest(const fs::path& folder, const ManifestReplacement& replacement) {
    StagedFile manifest(folder);
    manifest.Write(replacement.manifest.data(), replacement.manifest.size());
    manifest.FlushAndClose();
    if (!replacement.signature) {
        manifest.CommitAs(folder / kManifestFileName);
        // Only after the new manifest is served: until then the old signature
        // still vouches for the old manifest.
        const bool removed = RemoveIfPresent(folder / kSignatureFileName);
        SyncFolder(folder);
        return removed;
    }
    StagedFile signature(folder);
    signature.Write(replacement.signature->data(), replacement.signature->size());
    signature.FlushAndClose();
    // Two renames are not one step: a player can fetch one new file and one old
    // one, and the updater then refuses the release for that run. It fetches the
    // manifest, then the signature. Renaming the manifest first, the two disagree
    // only when both of a player's requests fall between the renames, or both
    // renames between its requests; renaming the signature first, whenever the
    // two spans overlap at all. Both files are on the disk already, so the renames
    // follow each other at once.
    manifest.CommitAs(folder / kManifestFileName);
    signature.CommitAs(folder / kSignatureFileName);
    SyncFolder(folder);
    return false;
}
