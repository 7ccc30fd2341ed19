// Keeping the ledger true: every installed file is recorded once it is on disk, and
// the record is saved with the others of its interval, so a run cut short leaves a
// ledger from which the next run fetches only what is missing.
#include <cassert>

#include "session/text_format.h"
#include "session/update_run.h"
#include "signing/sha256_digest.h"

bool UpdateRun::MatchesListedHash(const PendingFile& file, const uint8_t* body,
                                  uint32_t length) const {
    return file.sha256.empty() || Sha256Hex(body, length) == file.sha256;
}

void UpdateRun::InstallDownloadedFile(DownloadRecord& record, const std::string& url,
                                      const uint8_t* body) {
    assert(m_ownerThread.CalledOnValidThread());
    RefreshProgress();
    auto pending = m_pendingFiles.find(url);
    // Only a URL queued twice whose record was dropped on failure lands here
    // without one; there is nothing to install it as.
    if (pending == m_pendingFiles.end()) return;
    const PendingFile& file = pending->second;
    if (!MatchesListedHash(file, body, record.total)) {
        // The fetcher checks the hash as the body arrives; a body that still
        // differs here is as broken as one that stayed so through every retry.
        m_host.ShowMessage(BrokenDownloadMessage(url));
        OnCancel();
        return;
    }
    if (!WriteDownloadedFile(body, file.installPath, record.total)) {
        if (m_state == RunState::Stopped) return;
        // Nothing usable arrived: the file is passed over like one the server
        // refused, and the ledger keeps its old version.
        m_filesMissed = true;
        m_pendingFiles.erase(pending);
        return;
    }
    ++m_filesDone;

    auto local = m_localItems.find(file.name);
    if (local == m_localItems.end()) return;
    local->second.element->SetAttribute(
        "size", StringFormat("%lu", static_cast<unsigned long>(record.total)));
    local->second.element->SetAttribute("version", local->second.version);
    m_ledgerCommit.Recorded();
}
