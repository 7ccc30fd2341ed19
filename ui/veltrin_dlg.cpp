#include "ui/veltrin_dlg.h"

#include <utility>

#include "platform/message_box.h"

CVeltrinDlg::CVeltrinDlg(std::string appFolder, platform::ParentWindow parent,
                         std::optional<MinisignPublicKey> manifestKey)
    : FCDownloadFileWndBase<platform::CDialogEx>(parent),
      m_hIcon(LoadProgramIcon()),
      m_run(*this, *this, std::move(appFolder), std::move(manifestKey)) {}

CVeltrinDlg::~CVeltrinDlg() = default;

void CVeltrinDlg::DownloadFile(const std::string& url, uint64_t expectedSize,
                               const std::string& expectedSha256, std::shared_ptr<BodySink> sink,
                               std::optional<uint64_t> sizeLimit, const BodySources& sources) {
    FCDownloadFileWndBase<platform::CDialogEx>::DownloadFile(url, expectedSize, expectedSha256,
                                                             std::move(sink), sizeLimit, sources);
}

void CVeltrinDlg::CancelDownloads() {
    FCDownloadFileWndBase<platform::CDialogEx>::CancelDownloads();
}

size_t CVeltrinDlg::DownloadsInFlight(const std::string& url) const {
    return FCDownloadFileWndBase<platform::CDialogEx>::DownloadsInFlight(url);
}

void CVeltrinDlg::OnCancel() { m_run.OnCancel(); }

// Enter does not close the window.
void CVeltrinDlg::OnOK() {}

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

void CVeltrinDlg::OnTransferReport(const std::string& url, const TransferReport& report) {
    m_run.OnTransferReport(url, report);
}

void CVeltrinDlg::Repaint() {
    // Progress comes far faster than anyone can see it, and each paint of the
    // skinned window makes the display redraw it whole: painting at every step
    // kept this thread and the display busy for nothing. One paint per frame
    // interval shows the same.
    if (m_repaintScheduled) return;
    m_repaintScheduled = true;
    CallAfter(kRepaintInterval, [this] {
        m_repaintScheduled = false;
        Invalidate();
    });
}

void CVeltrinDlg::EndRun() { CDialogEx::OnCancel(); }

// A message must be seen: a hidden or minimised window comes back before it.
void CVeltrinDlg::ShowMessage(const std::string& text) {
    BringBack();
    platform::AfxMessageBox(text);
}

CTransBtn& CVeltrinDlg::Button(ButtonRole role) {
    switch (role) {
        case ButtonRole::Close:
            return m_btnClose;
        case ButtonRole::Minimize:
            return m_btnMinimize;
        case ButtonRole::ToTray:
            return m_btnToTray;
        case ButtonRole::CancelUpdate:
            break;
    }
    return m_btnCancelUpdate;
}

void CVeltrinDlg::OnButton(ButtonRole role) {
    switch (role) {
        case ButtonRole::Close:
        case ButtonRole::CancelUpdate:
            OnCancel();
            return;
        case ButtonRole::Minimize:
            MinimizeWindow();
            return;
        case ButtonRole::ToTray:
            // Hidden, the window leaves the taskbar and the tray icon brings it
            // back. A desktop without a tray could never bring it back: there it
            // is minimised.
            if (m_trayIcon.IsTrayAvailable())
                HideWindow();
            else
                MinimizeWindow();
            return;
    }
}

void CVeltrinDlg::OnTrayActivated() { BringBack(); }
