// Keeping the ledger true: downloaded files are put in place in groups, and a
// group's files are recorded once they and their names are on the disk, so a run
// cut short leaves a ledger from which the next run fetches only what is missing.
#include <cassert>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/module_path.h"
#include "release/file_key.h"
#include "resources/strings.h"
#include "session/incoming_file.h"
#include "session/text_format.h"
#include "session/update_run.h"

namespace {

// Why a file was not installed, as the log tells it; empty when it was.
std::string InstallFailure(const WriteOutcome& outcome) {
    const std::string system = outcome.failedFile + ": " + outcome.errorText;
    switch (outcome.kind) {
        case WriteOutcome::Kind::Written:
            break;
        case WriteOutcome::Kind::Corrupt:
            return "the payload does not inflate";
        case WriteOutcome::Kind::CannotOpen:
            return "cannot be put in place: " + system;
        case WriteOutcome::Kind::WriteFailed:
            return "cannot be written: " + system;
    }
    return {};
}

}  // namespace

void UpdateRun::InstallDownloadedFile(DownloadRecord& record, const std::string& url) {
    assert(m_ownerThread.CalledOnValidThread());
    RefreshProgress();
    auto pending = m_pendingFiles.find(url);
    // Only a URL queued twice whose record was dropped on failure lands here
    // without one; there is nothing to install it as.
    if (pending == m_pendingFiles.end() || !pending->second.incoming) return;
    // Once in its group, the incoming file is the group's.
    std::shared_ptr<IncomingFile> incoming = std::exchange(pending->second.incoming, nullptr);
    if (!incoming->MatchesExpectedHash()) {
        LogFile(url, incoming.get(), "failed", "its SHA-256 is not the one listed");
        m_failedOut = true;
        // The fetcher checks the hash as the body arrives; a body that still
        // differs here is as broken as one that stayed so through every retry.
        EndFileDownloads();
        m_host.ShowMessage(BrokenDownloadMessage(url));
        OnCancel();
        return;
    }
    // The ledger records the payload's size, whatever part of it was fetched.
    const uint64_t bytes = incoming->MadeFromRanges() ? pending->second.size : record.total;
    m_finishedFiles.Add({url, std::move(incoming), bytes});
}

void UpdateRun::InstallGroup(std::vector<FinishedFile> files) {
    assert(m_ownerThread.CalledOnValidThread());
    // The contents first, all of them: by now the disk has written most of each.
    std::vector<IncomingFile*> contents;
    for (const FinishedFile& file : files) contents.push_back(file.content.get());
    IncomingFile::MakeDurableTogether(contents);

    std::optional<WriteOutcome> writeFailure;
    for (FinishedFile& file : files) {
        const WriteOutcome outcome = file.content->Install(platform::ApplicationName());
        if (outcome.selfUpdated) m_selfUpdated = true;
        LogFile(file.url, file.content.get(),
                outcome.kind == WriteOutcome::Kind::Written ? "installed" : "not installed",
                InstallFailure(outcome));
        if (outcome.kind == WriteOutcome::Kind::Written) {
            ++m_filesDone;
            m_touchedFolders.FileRenamed(file.content->TargetPath());
            file.content.reset();
            m_unrecorded.push_back(std::move(file));
            continue;
        }
        // A half-written file must not pass as installed; one that could not be
        // put in place, or whose payload did not inflate, is passed over like one
        // the server refused. Either way the ledger keeps its old version.
        if (outcome.kind == WriteOutcome::Kind::WriteFailed && !writeFailure)
            writeFailure = outcome;
        m_filesMissed = true;
        m_pendingFiles.erase(file.url);
    }

    // The names must be on the disk before the ledger names the files. The
    // ledger's new text is written first, so that one flush of the file system
    // puts the names and the text there together; then it takes the ledger's
    // name. Folders that fail keep their files unrecorded until a later group
    // flushes them: what the document says meanwhile reaches the ledger only
    // after such a flush.
    std::vector<const TiXmlElement*> recorded;
    for (const FinishedFile& file : m_unrecorded) {
        const auto pending = m_pendingFiles.find(file.url);
        if (pending == m_pendingFiles.end()) continue;
        const auto local = m_localItems.find(InstalledFileKey(pending->second.name));
        if (local == m_localItems.end()) continue;
        local->second.element->SetAttribute(
            "size", StringFormat("%llu", static_cast<unsigned long long>(file.bytes)));
        local->second.element->SetAttribute("version", local->second.version);
        recorded.push_back(local->second.element);
    }
    std::optional<platform::FileReplacement> ledger;
    if (m_localDoc && !recorded.empty()) ledger = m_localDoc->PrepareSaveChanged(recorded);
    // Its temporary file is a new name too, which the flush must reach.
    if (ledger) m_touchedFolders.FileRenamed(ledger->TemporaryPath());
    if (!m_touchedFolders.Flush()) {
        m_unrecorded.clear();
        if (ledger) m_localDoc->CommitSave(*ledger);
    }

    // The file was opened but not written whole: the run stops here, with the
    // window open, and the file is fetched again by the next run.
    if (writeFailure && m_state != RunState::Stopped && m_state != RunState::Ended)
        StopRun(StringFormat(kFileWriteFailedFormat, writeFailure->failedFile.c_str(),
                             writeFailure->errorText.c_str()));
}
