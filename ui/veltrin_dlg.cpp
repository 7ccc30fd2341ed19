#include "ui/veltrin_dlg.h"

#include <QApplication>
#include <QTimer>
#include <utility>

#include "ui/program_icon.h"

CVeltrinDlg::CVeltrinDlg(std::string appFolder, QWidget* parent)
    : FCDownloadFileWndBase<platform::CDialogEx>(parent),
      m_hIcon(LoadProgramIcon()),
      m_run(*this, *this, std::move(appFolder)) {}

CVeltrinDlg::~CVeltrinDlg() = default;

void CVeltrinDlg::DownloadFile(const std::string& url, uint64_t expectedSize,
                               const std::string& expectedSha256, std::shared_ptr<BodySink> sink,
                               std::optional<uint64_t> sizeLimit) {
    FCDownloadFileWndBase<platform::CDialogEx>::DownloadFile(url, expectedSize, expectedSha256,
                                                             std::move(sink), sizeLimit);
}

void CVeltrinDlg::CancelDownloads() {
    FCDownloadFileWndBase<platform::CDialogEx>::CancelDownloads();
}

void CVeltrinDlg::OnCancel() { m_run.OnCancel(); }

intptr_t CVeltrinDlg::OnCheckTime(std::string url, std::string lastModified) {
    return m_run.OnCheckTime(url, lastModified);
}

void CVeltrinDlg::OnDownFinished(std::string url, const uint8_t* body, int64_t size) {
    m_run.OnDownFinished(url, body, size);
}

void CVeltrinDlg::OnDownError(std::string url) { m_run.OnDownError(url); }

void CVeltrinDlg::OnDownProgress(std::string url, int64_t received, int64_t total) {
    m_run.OnDownProgress(url, received, total);
}

void CVeltrinDlg::Repaint() {
    // Progress comes far faster than anyone can see it, and each paint of the
    // skinned window makes the display server redraw it whole: painting at every
    // step kept this thread and the display busy while the download's worker, at
    // idle priority, waited for a core. One paint per frame interval shows the same.
    if (m_repaintScheduled) return;
    m_repaintScheduled = true;
    QTimer::singleShot(kRepaintInterval, this, [this] {
        m_repaintScheduled = false;
        Invalidate();
    });
}

void CVeltrinDlg::RequestAttention() { QApplication::alert(this); }

void CVeltrinDlg::EndRun() { CDialogEx::OnCancel(); }

// The dialog as the timer's context: a call still due when the dialog goes is
// dropped with it, and with the run it would have reached.
void CVeltrinDlg::CallAfter(std::chrono::milliseconds delay, std::function<void()> call) {
    QTimer::singleShot(delay, this, std::move(call));
}
