#pragma once
// One update run: sweep, manifest, the queue of files, their installation and
// recording, the start of the lobby and the install report. It owns every piece
// of the run's state and reaches outward only through a UrlFetcher and a RunHost.
//
// Everything here runs on the thread that made the run, inside the download
// notifications that its fetcher delivers there; no member needs a lock.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "download/transfer_report.h"
#include "platform/folder_lock.h"
#include "platform/thread_checker.h"
#include "session/download_record.h"
#include "session/finished_file_group.h"
#include "session/incoming_file.h"
#include "session/kept_partials.h"
#include "session/logged_run_host.h"
#include "session/manifest_records.h"
#include "session/progress_view.h"
#include "session/run_host.h"
#include "session/run_log.h"
#include "session/touched_folders.h"
#include "session/url_fetcher.h"
#include "session/xml_document.h"
#include "signing/manifest_key.h"

enum class RunState {
    Created,        // not started yet
    ManifestPhase,  // the manifest is requested
    FilePhase,      // files are requested
    Finishing,      // the queue is empty; the lobby is being started
    Stopped,        // a failure stopped the run; the window stays until closed
    Ended,          // the report went out and the host was told to end
};

class UpdateRun {
public:
    // appFolder is the program folder, ending in "/": the run reads it once, here.
    // With a manifestKey the run installs only a manifest that key signed, whose
    // serial is not below the installed one, and only files of the hash it lists,
    // whose bodies are no longer than the size it lists.
    // groupClock times the groups in which downloaded files are put in place.
    UpdateRun(UrlFetcher& fetcher, RunHost& host, std::string appFolder,
              std::optional<MinisignPublicKey> manifestKey = BuiltInManifestKey(),
              FinishedFileGroup::Clock groupClock = &std::chrono::steady_clock::now);
    ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // Takes the program folder, sweeps what earlier runs set aside, then requests
    // the manifest. While another updater holds the folder past a short wait, the
    // run ends at once instead, having touched nothing.
    void Start();

    // The fetcher's notifications. OnCheckTime always returns 1: every download
    // goes on. body is valid only during OnDownFinished, and null for a file, whose
    // body went to the file's IncomingFile.
    intptr_t OnCheckTime(const std::string& url, const std::string& lastModified);
    void OnDownProgress(const std::string& url, int64_t received, int64_t total);
    void OnDownFinished(const std::string& url, const uint8_t* body, int64_t size);
    void OnDownError(const std::string& url);
    // Just before a download's finished or error notification: what its worker
    // saw of the transfer, for the run's log.
    void OnTransferReport(const std::string& url, const TransferReport& report);

    // Every way out of the run: the one-time install report, then the host ends.
    void OnCancel();

    // The steps, each as the run takes it.
    // With a key: the manifest's signature has arrived; a manifest it vouches for
    // goes on to ProcessManifest, anything else stops the run untouched.
    void ProcessSignedManifest(const std::string& signatureText);
    void ProcessManifest(const uint8_t* body, size_t length);
    // The file of url has arrived whole in its IncomingFile: it joins the group
    // of files waiting to be put in place.
    void InstallDownloadedFile(DownloadRecord& record, const std::string& url);
    // Puts a closed group in place: every file on the disk, then under its name,
    // then the folders the names went to, then the ledger naming them. A file
    // that cannot be written whole stops the run once the others are recorded.
    void InstallGroup(std::vector<FinishedFile> files);
    // True when the content is on disk under the target's name. A file that was
    // opened but could not be written whole has been reported and stops the run;
    // a payload that does not inflate, or a target that cannot be opened, is
    // passed over without a word.
    bool InstallIncomingFile(IncomingFile& file);
    // The same for a body held in memory.
    bool WriteDownloadedFile(const uint8_t* body, const std::string& targetPath, size_t length);
    // Requests queued URLs, the back first, until as many are in flight as the
    // fetcher carries at once from the manifest's server; with nothing queued
    // nor in flight, puts the last group in place and ends the run with
    // LaunchLobby.
    void StartNextDownload();
    void RefreshProgress();
    bool LaunchLobby();

    // Read-only views for the window and for tests.
    const DownloadRecord* FindRecord(const std::string& url) const;
    ProgressView Progress() const;
    RunState State() const;
    const std::string& ManifestUrl() const { return m_manifestUrl; }
    // The manifest's detached signature, requested after it when the run has a key.
    std::string SignatureUrl() const { return m_manifestUrl + ".minisig"; }

    // Both are gathered whole in memory before anything checks them, so a larger
    // answer is refused as a failed download. A manifest of 10 000 files takes
    // about 2.5 MB; minisign's longest signature, with its comments at their
    // limits of 1024 and 8192 bytes, stays under 10 KiB.
    static constexpr uint64_t kManifestSizeLimit = uint64_t{64} << 20;
    static constexpr uint64_t kSignatureSizeLimit = uint64_t{16} << 10;
    const std::string& AppFolder() const { return m_appFolder; }
    const std::string& LobbyExeName() const { return m_lobbyExeName; }
    const std::map<std::string, PendingFile>& PendingFiles() const { return m_pendingFiles; }
    // The URLs still to request; the back is requested next.
    const std::vector<std::string>& DownloadQueue() const { return m_downloadQueue; }

private:
    // How long a run waits for another updater to let go of the program folder.
    static constexpr std::chrono::milliseconds kFolderLockWait{5000};
    DownloadRecord* FindRecord(const std::string& url);
    // Shows text and stops the run where it is.
    void StopRun(const std::string& text);
    // Before the run stops or ends: the waiting group is put in place, and the
    // downloads in flight are dropped, their temporary files with them.
    void EndFileDownloads();
    // Whether url is a file's download the run still waits for.
    bool IsInFlight(const std::string& url) const { return m_inFlight.contains(url); }
    // The ledger's file name: the manifest's own.
    std::string LedgerName() const;
    // Whether an item's name resolves to one of the run's own files, which no
    // release may install over or withdraw.
    bool IsRunOwnFile(const std::string& name) const;
    // Whether a manifest item may be installed: a usable name, a version, and with
    // a key a well-formed hash. Its name when it may, else nullptr.
    const char* ListedName(const TiXmlElement& item) const;
    struct ChunkIndexItem {
        std::string url;  // empty: none the run may use
        std::string sha256;
    };
    // The chunk index an item names, when the run may trust it.
    ChunkIndexItem ChunkIndexOf(const TiXmlElement& item) const;
    // The chunk index a file's download may use: only while the file's installed
    // version is there to supply chunks.
    std::optional<ChunkIndexSource> UsableChunkIndex(const PendingFile& file) const;
    // Where the run fetches from (fetch_sources.cpp). The manifest, or its
    // signature, that one origin could not give: the next origin is asked for
    // the manifest, and false when there is none.
    bool RequestManifestFromNextOrigin();
    // The manifest or its signature at url, on the manifest's origin alone.
    BodySources FromManifestOrigin(const std::string& url) const;
    // A file's addresses: by its hash, then by its name, at the manifest's
    // origin and the ones after it, when the manifest announces hashes and the
    // item has one; none otherwise, for its name at the manifest's origin alone.
    BodySources SourcesOf(const PendingFile& file) const;
    // Where the manifest's files are: its origin's file base URL.
    std::string ManifestFileBase() const;
    // The longest body a file's whole download may bring. A signed manifest
    // vouches for its sizes as for its hashes, so a longer body cannot be the
    // payload: refused as soon as it shows, it is neither streamed to the disk
    // nor fetched again only to fail its hash. A shorter one is left to the
    // hash. Without a key a size only feeds the progress, and older manifests
    // carry stale ones: no limit. Nor for an item without a size (0).
    std::optional<uint64_t> BodySizeLimit(const PendingFile& file) const;
    // A download from ranges told how many bytes it fetches in all: the run's
    // byte total counts those instead of the payload's size.
    void CountFetchTotal(const std::string& url, uint64_t total);
    // What the player is told when url broke off through every retry.
    std::string BrokenDownloadMessage(const std::string& url) const;
    // Hands each file to fetch what an earlier run kept of its download, when
    // it was kept for the same item name and version; deletes the rest.
    void ClaimKeptDownloads();
    // What a file's download keeps across runs: what an earlier run kept of it,
    // else a new record; none for a file whose download is not worth keeping.
    std::optional<PartialRecord> KeptRecordFor(const std::string& url,
                                               const PendingFile& file) const;
    // The log's line for the manifest, once: result says what the run made of
    // it, cause why it could not use it (empty when it could).
    void LogManifest(std::string_view result, std::string_view cause);
    // The log's line for the file of url; content, when there is one, tells
    // how it came.
    void LogFile(const std::string& url, const IncomingFile* content, std::string_view result,
                 std::string_view cause = {});
    // How the run ended, for the log.
    std::string_view Outcome() const;
    // Why the worker of url said its download failed.
    std::string ReportedFailure(const std::string& url) const;

    UrlFetcher& m_fetcher;
    // Every message the player is shown goes to the log too.
    RunLog m_log;
    LoggedRunHost m_loggedHost;
    RunHost& m_host;
    platform::ThreadChecker m_ownerThread;
    RunState m_state = RunState::Created;
    const std::optional<MinisignPublicKey> m_manifestKey;

    uint32_t m_percent = 0;
    // The update server's origins in the order they are tried, and the one the
    // manifest is asked of: the files come from it (see SourcesOf).
    const std::vector<std::string> m_origins;
    size_t m_manifestOrigin = 0;
    std::string m_manifestUrl;
    // Whether the manifest announces its payloads by hash.
    bool m_byHash = false;
    // The keys (see InstalledFileKey) of the run's own files.
    std::set<std::string> m_ownFileKeys;
    std::string m_appFolder;
    std::string m_currentFileName = "update.xml";
    std::string m_serverManifestPath;
    std::string m_localManifestPath;
    std::string m_lobbyExeName = "QuilloGameCenter.exe";
    std::unique_ptr<XmlDocument> m_serverDoc;
    std::unique_ptr<XmlDocument> m_localDoc;
    // Both by the key of the file an item installs.
    std::map<std::string, ManifestItem> m_localItems;
    std::map<std::string, ManifestItem> m_serverItems;
    std::map<std::string, PendingFile> m_pendingFiles;
    std::vector<std::string> m_downloadQueue;
    // The files requested whose download has neither finished nor failed.
    std::set<std::string> m_inFlight;
    uint32_t m_filesDone = 0;
    // Byte counts are 64-bit: game archives of 4 GiB and more are common, and a
    // count that wrapped at 32 bits showed them as a fraction of their size.
    uint64_t m_bytesDone = 0;
    uint64_t m_bytesTotal = 0;
    uint64_t m_manifestBytesTotal = 0;
    uint64_t m_manifestBytesDone = 0;
    // By URL: every notification looks its download up, and a run has thousands.
    std::unordered_map<std::string, DownloadRecord> m_records;
    bool m_selfUpdated = false;
    // A listed file was skipped or could not be installed: the manifest must not
    // become the ledger, which would call the old file current for good.
    bool m_filesMissed = false;
    // Held from Start to the end of the run.
    std::optional<platform::FolderLock> m_folderLock;
    // Flushed before every save of the ledger, which names the files renamed there.
    TouchedFolders m_touchedFolders;
    // Installed files whose folders have yet to reach the disk: the ledger names
    // them once they have.
    std::vector<FinishedFile> m_unrecorded;
    FinishedFileGroup m_finishedFiles;
    // From the sweep at the start until the manifest tells which are wanted.
    KeptPartials m_keptPartials;
    // What the workers saw of the transfers, until the log has taken them.
    std::map<std::string, TransferReport> m_transferReports;
    size_t m_withdrawnFiles = 0;
    size_t m_filesToFetch = 0;
    bool m_manifestLogged = false;
    // A download failed for good and ended the run.
    bool m_failedOut = false;
};
