// The driver of an update run: how the run starts, what each download
// notification does to it, and how bytes and the percentage are counted.
#include <cassert>
#include <cstring>

#include "platform/message_box.h"
#include "platform/module_path.h"
#include "platform/window_port.h"
#include "session/item_name.h"
#include "session/stale_file_sweep.h"
#include "session/veltrin_dlg.h"

void CVeltrinDlg::Start() {
    m_appFolder = platform::ProgramFolder();
    DeleteStaleFiles(m_appFolder);
    m_percent = 0;
    m_bytesDone = 0;
    m_bytesTotal = 0;
    m_manifestBytesTotal = 0;
    m_manifestBytesDone = 0;
    // Only the manifest is requested here. The notifications carry the run on: OnDownFinished
    // hands the manifest to ProcessManifest, and each file that is installed or skipped starts the
    // next.
    DownloadFile(m_manifestUrl);
}

// Returns the first match, so a URL added twice keeps counting on its older record. Null means
// that OnCheckTime has not seen the URL.
DownloadRecord* CVeltrinDlg::FindRecord(const std::string& url) {
    for (auto& record : m_records)
        if (record->url == url) return record.get();
    return nullptr;
}

// Creates the record the other notifications look up. Without it, progress and finish are ignored,
// and OnDownError takes the download as never begun.
intptr_t CVeltrinDlg::OnCheckTime(std::string url, std::string) {
    assert(platform::OnWindowThread());
    auto record = std::make_unique<DownloadRecord>();
    record->url = std::move(url);
    m_records.push_back(std::move(record));
    return 1;
}

void CVeltrinDlg::OnDownProgress(std::string url, int32_t received, int32_t total) {
    assert(platform::OnWindowThread());
    DownloadRecord* record = FindRecord(url);
    if (!record) return;
    const uint32_t nowReceived = static_cast<uint32_t>(received);
    // received is a running total, so only the growth is added: 1000 followed by 1500 adds 500.
    const uint32_t delta = nowReceived - record->received;
    if (url != m_manifestUrl) {
        m_bytesDone += delta;
    } else {
        m_manifestBytesTotal = static_cast<uint32_t>(total);
        m_manifestBytesDone += delta;
    }
    record->received = nowReceived;
    record->total = static_cast<uint32_t>(total);
    RefreshProgress();
}

void CVeltrinDlg::OnDownFinished(std::string url, const uint8_t* body, int32_t size) {
    assert(platform::OnWindowThread());
    DownloadRecord* record = FindRecord(url);
    if (!record) return;
    const uint32_t length = static_cast<uint32_t>(size);
    // Adds what progress had not yet counted: with 900 reported and a size of 1000, the last 100.
    m_bytesDone += length - record->received;
    record->total = length;
    record->received = length;
    // The worker frees its buffer when this returns; the zero tail lets text
    // readers take the copy as a terminated string.
    record->data.assign(static_cast<size_t>(length) + 8, 0);
    // The copy is skipped for an empty body, whose pointer may be null; the record then holds just
    // the zero tail.
    if (length > 0) std::memcpy(record->data.data(), body, length);
    if (url == m_manifestUrl) {
        // total is the body's length without the eight zero bytes, so the parser is not told that
        // they are content.
        ProcessManifest(record->data.data(), record->total);
        return;
    }
    InstallDownloadedFile(*record, url);
    // Tested after the install, so that a run stopped during it starts no further download.
    if (!m_stopped) StartNextDownload();
}

void CVeltrinDlg::OnDownError(std::string url) {
    assert(platform::OnWindowThread());
    if (FindRecord(url)) {
        // The download had begun: the run stops where it is.
        if (url != m_manifestUrl) RefreshProgress();
        return;
    }
    // The request failed before its download began: the file is skipped.
    auto pending = m_pendingFiles.find(url);
    if (pending != m_pendingFiles.end()) {
        // A skipped file's size counts as done, or the bar could not reach 100: with 300 of 1000
        // bytes skipped, it would end at 70.
        m_bytesDone += pending->second.size;
        m_pendingFiles.erase(pending);
    }
    if (url == m_manifestUrl) {
        platform::AfxMessageBox("下载更新出错，请检查网络然后重试");
        OnCancel();
        return;
    }
    StartNextDownload();
}

void CVeltrinDlg::StartNextDownload() {
    if (m_downloadQueue.empty()) {
        LaunchLobby();
        return;
    }
    // A copy, because pop_back destroys the queue's own string while the name is still needed.
    // Files are taken from the back, so the last one queued is fetched first.
    const std::string url = m_downloadQueue.back();
    DownloadFile(url);
    SegmentName name = SplitLastSegment(url);
    m_currentFileName = name.base + name.extension;
    m_downloadQueue.pop_back();
}

void CVeltrinDlg::RefreshProgress() {
    // The manifest's counts drive the bar as long as no file is pending. A total of 0 leaves the
    // percentage as it was, which also avoids dividing by zero.
    if (!m_pendingFiles.empty()) {
        if (m_bytesTotal != 0)
            m_percent = static_cast<uint32_t>(uint64_t{m_bytesDone} * 100 / m_bytesTotal);
    } else if (m_manifestBytesTotal != 0) {
        // Multiplied in 64 bits: 50,000,000 bytes times 100 no longer fits in 32. Of 80,000,000
        // that gives 62, the fraction being dropped.
        m_percent =
            static_cast<uint32_t>(uint64_t{m_manifestBytesDone} * 100 / m_manifestBytesTotal);
    }
    Invalidate();
}
