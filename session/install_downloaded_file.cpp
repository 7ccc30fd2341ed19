// Keeping the ledger true: every installed file is recorded once it is on disk, and
// the record is saved with the others of its interval, so a run cut short leaves a
// ledger from which the next run fetches only what is missing.
#include <cassert>
#include <memory>
#include <utility>

#include "session/incoming_file.h"
#include "session/text_format.h"
#include "session/update_run.h"

void UpdateRun::InstallDownloadedFile(DownloadRecord& record, const std::string& url) {
    assert(m_ownerThread.CalledOnValidThread());
    RefreshProgress();
    auto pending = m_pendingFiles.find(url);
    // Only a URL queued twice whose record was dropped on failure lands here
    // without one; there is nothing to install it as.
    if (pending == m_pendingFiles.end() || !pending->second.incoming) return;
    const PendingFile& file = pending->second;
    // Once installed or refused, the incoming file has done its part.
    const std::shared_ptr<IncomingFile> incoming = std::exchange(pending->second.incoming, nullptr);
    if (!incoming->MatchesExpectedHash()) {
        // The fetcher checks the hash as the body arrives; a body that still
        // differs here is as broken as one that stayed so through every retry.
        m_host.ShowMessage(BrokenDownloadMessage(url));
        OnCancel();
        return;
    }
    if (!InstallIncomingFile(*incoming)) {
        if (m_state == RunState::Stopped) return;
        // Nothing usable arrived: the file is passed over like one the server
        // refused, and the ledger keeps its old version.
        m_filesMissed = true;
        m_pendingFiles.erase(pending);
        return;
    }
    ++m_filesDone;
    m_touchedFolders.FileRenamed(incoming->TargetPath());

    auto local = m_localItems.find(file.name);
    if (local == m_localItems.end()) return;
    local->second.element->SetAttribute(
        "size", StringFormat("%llu", static_cast<unsigned long long>(record.total)));
    local->second.element->SetAttribute("version", local->second.version);
    m_ledgerCommit.Recorded();
}
