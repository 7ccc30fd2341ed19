// Large downloads kept across runs: which file's download keeps its content,
// and which content an earlier run kept the run goes on from.
#include <cassert>

#include "release/file_key.h"
#include "release/file_suffixes.h"
#include "session/update_run.h"

namespace {

// A compressed payload's content cannot tell where in the payload it ends: it
// goes on only by its chunks.
bool WorthKeeping(const PendingFile& file) {
    return file.size >= kKeptDownloadSize &&
           (!IsCompressedTarget(file.name) || !file.chunkIndexUrl.empty());
}

}  // namespace

void UpdateRun::ClaimKeptDownloads() {
    assert(m_ownerThread.CalledOnValidThread());
    for (auto& [url, file] : m_pendingFiles) {
        const std::string key = InstalledFileKey(file.name);
        const auto item = m_localItems.find(key);
        if (item == m_localItems.end() || !WorthKeeping(file)) continue;
        file.kept = m_keptPartials.Claim(key, file.name, item->second.version);
    }
    // Whatever the manifest no longer wants of them, or wants in another
    // version or under another name, cannot be gone on from.
    m_keptPartials.DeleteUnclaimed();
}

std::optional<PartialRecord> UpdateRun::KeptRecordFor(const std::string& url,
                                                      const PendingFile& file) const {
    if (!WorthKeeping(file)) return std::nullopt;
    if (file.kept) return file.kept;
    // For each queued file the ledger's index already names the manifest's
    // version: the one the download is of.
    const auto item = m_localItems.find(InstalledFileKey(file.name));
    if (item == m_localItems.end()) return std::nullopt;
    PartialRecord record;
    record.name = file.name;
    record.version = item->second.version;
    record.url = url;
    return record;
}
