#include "tools/publish/release_switch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/publish/folder_sync.h"
#include "tools/publish/publish_journal.h"
#include "tools/publish/published_manifest.h"
#include "tools/publish/publisher_own_files.h"
#include "tools/publish/staged_file.h"

namespace fs = std::filesystem;

namespace {

std::string RelativeName(const fs::path& folder, const fs::path& path) {
    return path.lexically_relative(folder).generic_string();
}

// A staged file that is gone was renamed already, by the run that was cut short.
void RenameIfStaged(const fs::path& folder, const std::string& staged, const std::string& target) {
    const fs::path from = folder / staged;
    const fs::path to = folder / target;
    if (::rename(from.c_str(), to.c_str()) == 0) return;
    const int error = errno;
    std::error_code ignored;
    if (error == ENOENT && !fs::exists(from, ignored)) return;
    throw std::runtime_error("cannot rename " + from.string() + " to " + to.string() + ": " +
                             std::strerror(error));
}

bool RemoveIfPresent(const fs::path& path) {
    std::error_code error;
    const bool removed = fs::remove(path, error);
    if (error) throw std::runtime_error("cannot delete " + path.string() + ": " + error.message());
    return removed;
}

void WriteJournal(const fs::path& folder, const PublishJournal& journal) {
    StagedFile staged(folder);
    const std::string text = JournalText(journal);
    staged.Write(text.data(), text.size());
    staged.CommitAs(folder / kJournalFileName);
    SyncFolder(folder);
}

// The same steps for a fresh switch and for one that was cut short: each rename
// that is still to be done, in order, and the journal removed at the end.
bool ApplyJournal(const fs::path& folder, const PublishJournal& journal) {
    std::vector<std::string> targets;
    for (const PublishJournal::Rename& rename : journal.payloads) {
        RenameIfStaged(folder, rename.staged, rename.target);
        targets.push_back(rename.target);
    }
    // The payloads must be durable before the manifest that lists them is.
    SyncFoldersHolding(folder, targets);
    // Two renames are not one step: a player can fetch one new file and one old
    // one, and the updater then refuses the release for that run. It fetches the
    // manifest, then the signature. Renaming the manifest first, the two disagree
    // only when both of a player's requests fall between the renames, or both
    // renames between its requests; renaming the signature first, whenever the
    // two spans overlap at all.
    RenameIfStaged(folder, journal.manifest, kManifestFileName);
    bool removedSignature = false;
    if (journal.signature)
        RenameIfStaged(folder, *journal.signature, kSignatureFileName);
    else
        // Only after the new manifest is served: until then the old signature
        // still vouches for the old manifest.
        removedSignature = RemoveIfPresent(folder / kSignatureFileName);
    SyncFolder(folder);
    // Applying the journal again would do nothing, so its removal needs no flush.
    RemoveIfPresent(folder / kJournalFileName);
    return removedSignature;
}

std::unique_ptr<StagedFile> Staged(const fs::path& folder, const std::string& text) {
    auto staged = std::make_unique<StagedFile>(folder);
    staged->Write(text.data(), text.size());
    staged->FlushAndClose();
    return staged;
}

}  // namespace

bool SwitchRelease(const fs::path& folder, std::vector<StagedPayload>& payloads,
                   const std::vector<ByHashPayload>& byHash,
                   const ManifestReplacement& replacement) {
    const std::unique_ptr<StagedFile> manifest = Staged(folder, replacement.manifest);
    const std::unique_ptr<StagedFile> signature =
        replacement.signature ? Staged(folder, *replacement.signature) : nullptr;

    // A rename cannot put a file where a folder is; found among the renames, that
    // would leave a journal no later publish could complete.
    for (const StagedPayload& payload : payloads) {
        std::error_code error;
        if (fs::is_directory(folder / payload.name, error))
            throw std::runtime_error("cannot put the file " + payload.name +
                                     " in place of the served folder of that name");
    }
    // Before any name the new manifest gives changes, every address it gives by
    // hash is there.
    PlaceByHash(folder, byHash);
    PublishJournal journal;
    journal.manifest = RelativeName(folder, manifest->Path());
    if (signature) journal.signature = RelativeName(folder, signature->Path());
    std::vector<std::string> staged{journal.manifest};
    for (const StagedPayload& payload : payloads) {
        journal.payloads.push_back({RelativeName(folder, payload.file->Path()), payload.name});
        staged.push_back(journal.payloads.back().staged);
    }
    // The staged files, and the folders made for them, must be durable before a
    // journal that names them is.
    SyncFoldersHolding(folder, staged);
    WriteJournal(folder, journal);
    manifest->Keep();
    if (signature) signature->Keep();
    for (StagedPayload& payload : payloads) payload.file->Keep();
    return ApplyJournal(folder, journal);
}

bool HasInterruptedSwitch(const fs::path& folder) {
    std::error_code error;
    return fs::exists(folder / kJournalFileName, error);
}

bool CompleteInterruptedSwitch(const fs::path& folder) {
    const fs::path path = folder / kJournalFileName;
    if (!HasInterruptedSwitch(folder)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << file.rdbuf();
    const std::optional<PublishJournal> journal = ParseJournal(text.str());
    if (!journal)
        throw std::runtime_error(path.string() +
                                 " is damaged; the interrupted publish cannot be completed");
    ApplyJournal(folder, *journal);
    return true;
}
