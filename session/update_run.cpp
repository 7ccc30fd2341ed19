// The driver of an update run: how the run starts, what each download
// notification does to it, how bytes and the percentage are counted, and how
// the run ends.
#include "session/update_run.h"

#include <cassert>
#include <string_view>
#include <utility>

#include "platform/directory.h"
#include "platform/trace.h"
#include "release/bookkeeping_files.h"
#include "release/by_hash.h"
#include "release/file_key.h"
#include "release/file_suffixes.h"
#include "release/item_name.h"
#include "resources/strings.h"
#include "session/incoming_file.h"
#include "session/install_report.h"
#include "session/percentage.h"
#include "session/stale_file_sweep.h"
#include "session/text_format.h"
#include "session/update_origins.h"

UpdateRun::UpdateRun(UrlFetcher& fetcher, RunHost& host, std::string appFolder,
                     std::optional<MinisignPublicKey> manifestKey,
                     FinishedFileGroup::Clock groupClock)
    : m_fetcher(fetcher),
      m_log(appFolder),
      m_loggedHost(host, m_log),
      m_host(m_loggedHost),
      m_manifestKey(std::move(manifestKey)),
      m_origins(UpdateServerOrigins()),
      m_manifestUrl(ManifestUrlAt(m_origins.front())),
      m_appFolder(std::move(appFolder)),
      m_touchedFolders(m_appFolder),
      m_finishedFiles([this](std::vector<FinishedFile> files) { InstallGroup(std::move(files)); },
                      [this](std::chrono::milliseconds delay) {
                          m_host.CallAfter(delay, [this] { m_finishedFiles.Tick(); });
                      },
                      std::move(groupClock)) {
    for (const std::string& name : RunOwnFileNames(LedgerName()))
        m_ownFileKeys.insert(InstalledFileKey(name));
}

// A run given up without passing through OnCancel still puts in place and records
// the files it has, and says nothing more: a file that cannot be written is left
// out without a word.
UpdateRun::~UpdateRun() {
    m_state = RunState::Ended;
    m_finishedFiles.Close();
}

void UpdateRun::Start() {
    assert(m_ownerThread.CalledOnValidThread());
    m_log.Started();
    // A second updater in the same folder would sweep away the first one's
    // temporary files and rename over its work: it leaves, touching nothing, and
    // starts no lobby, which the first one starts once the files are in place. A
    // folder where no lock file can be made is one where nothing can be written
    // either: the run goes on and meets that with its own messages.
    platform::ErrorOr<platform::FolderLock> lock =
        platform::FolderLock::Acquire(m_appFolder, std::string(kFolderLockName), kFolderLockWait);
    if (!lock && lock.error() == std::errc::resource_unavailable_try_again) {
        platform::OutputDebugString("another updater holds " + m_appFolder + "\n");
        m_log.Ended("another updater holds the folder", 0, 0);
        m_state = RunState::Ended;
        m_host.EndRun();
        return;
    }
    if (lock) m_folderLock = std::move(*lock);
    m_keptPartials = KeptPartials(m_appFolder, DeleteStaleFiles(m_appFolder));
    m_percent = 0;
    m_bytesDone = 0;
    m_bytesTotal = 0;
    m_manifestBytesTotal = 0;
    m_manifestBytesDone = 0;
    m_state = RunState::ManifestPhase;
    m_fetcher.DownloadFile(m_manifestUrl, 0, "", nullptr, kManifestSizeLimit,
                           FromManifestOrigin(m_manifestUrl));
}

DownloadRecord* UpdateRun::FindRecord(const std::string& url) {
    const auto record = m_records.find(url);
    return record == m_records.end() ? nullptr : &record->second;
}

const DownloadRecord* UpdateRun::FindRecord(const std::string& url) const {
    return const_cast<UpdateRun*>(this)->FindRecord(url);
}

intptr_t UpdateRun::OnCheckTime(const std::string& url, const std::string&) {
    assert(m_ownerThread.CalledOnValidThread());
    // A URL checked again keeps the record it was given first.
    const auto [record, added] = m_records.try_emplace(url);
    if (added) record->second.url = url;
    return 1;
}

void UpdateRun::OnDownProgress(const std::string& url, int64_t received, int64_t total) {
    assert(m_ownerThread.CalledOnValidThread());
    DownloadRecord* record = FindRecord(url);
    // The signature is a few hundred bytes beside the manifest: not worth a share
    // of the bar. A dropped download's last count may still come; it counts for
    // nothing.
    if (!record || url == SignatureUrl() || (url != m_manifestUrl && !IsInFlight(url))) return;
    const auto nowReceived = static_cast<uint64_t>(received);
    const uint64_t delta = nowReceived - record->received;
    if (url != m_manifestUrl) {
        CountFetchTotal(url, static_cast<uint64_t>(total));
        m_bytesDone += delta;
    } else {
        m_manifestBytesTotal = static_cast<uint64_t>(total);
        m_manifestBytesDone += delta;
    }
    record->received = nowReceived;
    record->total = static_cast<uint64_t>(total);
    RefreshProgress();
}

void UpdateRun::OnDownFinished(const std::string& url, const uint8_t* body, int64_t size) {
    assert(m_ownerThread.CalledOnValidThread());
    DownloadRecord* record = FindRecord(url);
    if (!record) return;
    const bool manifest = url == m_manifestUrl;
    const bool signature = m_manifestKey && url == SignatureUrl();
    if (!manifest && !signature && m_inFlight.erase(url) == 0) return;
    const auto length = static_cast<uint64_t>(size);
    if (!manifest && !signature) CountFetchTotal(url, length);
    m_bytesDone += length - record->received;
    record->total = length;
    record->received = length;
    if (!manifest && !signature) {
        InstallDownloadedFile(*record, url);
        if (m_state != RunState::Stopped && m_state != RunState::Ended) StartNextDownload();
        return;
    }
    // The documents are read after the fetcher's buffer is gone; the zero tail lets
    // text readers take the copy as a terminated string.
    record->data.assign(body, body + length);
    record->data.resize(record->data.size() + 8, 0);
    if (manifest) {
        if (m_manifestKey)
            m_fetcher.DownloadFile(SignatureUrl(), 0, "", nullptr, kSignatureSizeLimit,
                                   FromManifestOrigin(SignatureUrl()));
        else
            ProcessManifest(record->data.data(), record->total);
        return;
    }
    ProcessSignedManifest(std::string(record->data.begin(), record->data.begin() + length));
}

void UpdateRun::OnDownError(const std::string& url) {
    assert(m_ownerThread.CalledOnValidThread());
    const bool file = url != m_manifestUrl && !(m_manifestKey && url == SignatureUrl());
    // What one origin cannot give, the next may: the player hears of nothing.
    if (!file && RequestManifestFromNextOrigin()) return;
    // A dropped download is heard of no more.
    if (file && m_inFlight.erase(url) == 0) return;
    auto pending = m_pendingFiles.find(url);
    if (file)
        LogFile(url, pending != m_pendingFiles.end() ? pending->second.incoming.get() : nullptr,
                FindRecord(url) ? "failed" : "skipped");
    // What arrived of a failed file goes now, not when the run does.
    if (pending != m_pendingFiles.end()) pending->second.incoming.reset();
    if (m_manifestKey && url == SignatureUrl()) {
        LogManifest("refused", "its signature could not be had: " + ReportedFailure(url));
        // Without its signature the manifest vouches for nothing.
        StopRun(kManifestRefusedText);
        return;
    }
    if (url == m_manifestUrl) LogManifest("failed", ReportedFailure(url));
    if (FindRecord(url)) {
        // The download had begun and broke off, every retry included: the player is
        // told, and the run ends as when the manifest cannot be had. What was
        // installed so far stays recorded; the next run fetches the rest.
        if (url != m_manifestUrl) RefreshProgress();
        m_failedOut = true;
        EndFileDownloads();
        m_host.ShowMessage(BrokenDownloadMessage(url));
        OnCancel();
        return;
    }
    // The request failed before its download began: the file is skipped.
    if (pending != m_pendingFiles.end()) {
        m_bytesDone += pending->second.size;
        m_pendingFiles.erase(pending);
        m_filesMissed = true;
    }
    if (url == m_manifestUrl) {
        m_failedOut = true;
        m_host.ShowMessage(kDownloadFailedText);
        OnCancel();
        return;
    }
    StartNextDownload();
}

void UpdateRun::OnTransferReport(const std::string& url, const TransferReport& report) {
    assert(m_ownerThread.CalledOnValidThread());
    m_transferReports[url] = report;
}

std::string UpdateRun::ReportedFailure(const std::string& url) const {
    const auto report = m_transferReports.find(url);
    return report != m_transferReports.end() && !report->second.failure.empty()
               ? report->second.failure
               : "no answer";
}

std::string UpdateRun::BrokenDownloadMessage(const std::string& url) const {
    const auto pending = m_pendingFiles.find(url);
    // A file whose hash is checked may have broken off or may not be the one the
    // release signed for; either way the player learns which file it was.
    if (pending == m_pendingFiles.end() || pending->second.sha256.empty())
        return kDownloadFailedText;
    const std::string_view name = InstalledNameOf(pending->second.name);
    return StringFormat(kFileDownloadFailedFormat, static_cast<int>(name.size()), name.data());
}

void UpdateRun::OnCancel() {
    assert(m_ownerThread.CalledOnValidThread());
    EndFileDownloads();
    if (m_state != RunState::Ended) m_log.Ended(Outcome(), m_filesDone, m_filesToFetch);
    SendInstallReport(m_appFolder);
    // The folder is free for the next updater, the new copy of this one included.
    m_folderLock.reset();
    m_state = RunState::Ended;
    m_host.EndRun();
}

void UpdateRun::StartNextDownload() {
    assert(m_ownerThread.CalledOnValidThread());
    while (!m_downloadQueue.empty() &&
           m_inFlight.size() < m_fetcher.DownloadsInFlight(m_manifestUrl)) {
        const std::string url = m_downloadQueue.back();
        m_downloadQueue.pop_back();
        m_state = RunState::FilePhase;
        m_inFlight.insert(url);
        auto pending = m_pendingFiles.find(url);
        if (pending != m_pendingFiles.end()) {
            PendingFile& file = pending->second;
            // The body goes to disk as it arrives: held in memory, a large file
            // would take its size twice over, and the time to copy it.
            file.incoming = std::make_shared<IncomingFile>(
                file.installPath, file.sha256, UsableChunkIndex(file), KeptRecordFor(url, file));
            m_fetcher.DownloadFile(url, file.size, file.sha256, file.incoming, BodySizeLimit(file),
                                   SourcesOf(file));
        } else {
            m_fetcher.DownloadFile(url, 0, "", nullptr, std::nullopt, {});
        }
        // The window names the file started last.
        SegmentName name = SplitLastSegment(url);
        m_currentFileName = name.base + name.extension;
    }
    if (!m_downloadQueue.empty() || !m_inFlight.empty()) return;
    m_finishedFiles.Close();
    if (m_state == RunState::Stopped || m_state == RunState::Ended) return;
    m_state = RunState::Finishing;
    if (!LaunchLobby() && m_state == RunState::Finishing) m_state = RunState::Stopped;
}

std::optional<uint64_t> UpdateRun::BodySizeLimit(const PendingFile& file) const {
    if (!m_manifestKey || file.size == 0) return std::nullopt;
    return file.size;
}

std::optional<ChunkIndexSource> UpdateRun::UsableChunkIndex(const PendingFile& file) const {
    // The chunks come from the installed file, or from the content an earlier
    // run kept.
    if (file.chunkIndexUrl.empty() ||
        (!platform::PathExists(std::string(InstalledNameOf(ToLocalPath(file.installPath)))) &&
         !(file.kept && file.kept->durable > 0)))
        return std::nullopt;
    ChunkIndexSource source{file.chunkIndexUrl, file.chunkIndexSha256, file.size, {}};
    if (m_byHash && !file.chunkIndexSha256.empty())
        source.byHashUrl = ManifestFileBase() + ByHashName(file.chunkIndexSha256);
    return source;
}

void UpdateRun::CountFetchTotal(const std::string& url, uint64_t total) {
    const auto pending = m_pendingFiles.find(url);
    if (pending == m_pendingFiles.end() || pending->second.chunkIndexUrl.empty() || total == 0)
        return;
    m_bytesTotal = m_bytesTotal - pending->second.countedBytes + total;
    pending->second.countedBytes = total;
}

void UpdateRun::RefreshProgress() {
    assert(m_ownerThread.CalledOnValidThread());
    if (!m_pendingFiles.empty()) {
        if (m_bytesTotal != 0) m_percent = Percentage(m_bytesDone, m_bytesTotal);
    } else if (m_manifestBytesTotal != 0) {
        m_percent = Percentage(m_manifestBytesDone, m_manifestBytesTotal);
    }
    m_host.Repaint();
}

void UpdateRun::StopRun(const std::string& text) {
    if (m_state == RunState::ManifestPhase) LogManifest("refused", text);
    m_state = RunState::Stopped;
    EndFileDownloads();
    m_host.ShowMessage(text);
}

void UpdateRun::EndFileDownloads() {
    m_finishedFiles.Close();
    if (m_inFlight.empty()) return;
    m_fetcher.CancelDownloads();
    // Their temporary files go with the last hold on them, the worker's; a
    // large file's content stays for the next run.
    for (const std::string& url : std::exchange(m_inFlight, {})) {
        auto pending = m_pendingFiles.find(url);
        LogFile(url, pending != m_pendingFiles.end() ? pending->second.incoming.get() : nullptr,
                "interrupted");
        if (pending != m_pendingFiles.end()) pending->second.incoming.reset();
    }
}

ProgressView UpdateRun::Progress() const {
    assert(m_ownerThread.CalledOnValidThread());
    ProgressView view;
    view.percent = m_percent;
    view.pendingFiles = m_pendingFiles.size();
    // A file counts as done once it has arrived; its group puts it in place soon.
    view.filesDone = m_filesDone + static_cast<uint32_t>(m_finishedFiles.Size());
    view.currentFileName = m_currentFileName;
    view.bytesDone = m_bytesDone;
    view.bytesTotal = m_bytesTotal;
    view.manifestBytesDone = m_manifestBytesDone;
    view.manifestBytesTotal = m_manifestBytesTotal;
    return view;
}

RunState UpdateRun::State() const {
    assert(m_ownerThread.CalledOnValidThread());
    return m_state;
}
