#pragma once
// The update window: shows one update run. It fetches the run's URLs through its
// download engine, hands every notification to the run, paints the run's
// progress and shows the run's messages. What it shows and decides is the same on
// every toolkit (ui/veltrin_dlg.cpp); its drawing and events are the toolkit's
// (ui/update_window_qt.cpp, ui/update_window_win32.cpp).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "download/download_window_base.h"
#include "platform/dialog.h"
#include "session/run_host.h"
#include "session/update_run.h"
#include "session/url_fetcher.h"
#include "signing/manifest_key.h"
#include "ui/image.h"
#include "ui/program_icon.h"
#include "ui/system_tray_icon.h"
#include "ui/trans_btn.h"
#include "ui/window_layout.h"

class CVeltrinDlg : public FCDownloadFileWndBase<platform::CDialogEx>,
                    private UrlFetcher,
                    private RunHost {
public:
    // appFolder is the program folder the run updates, ending in "/"; the run
    // trusts manifestKey (see UpdateRun).
    explicit CVeltrinDlg(std::string appFolder, platform::ParentWindow parent = nullptr,
                         std::optional<MinisignPublicKey> manifestKey = BuiltInManifestKey());
    ~CVeltrinDlg() override;

    // Window thread.
    UpdateRun& Run() { return m_run; }
    void DownloadFile(const std::string& url, uint64_t expectedSize,
                      const std::string& expectedSha256, std::shared_ptr<BodySink> sink,
                      std::optional<uint64_t> sizeLimit, const BodySources& sources) override;
    void CancelDownloads() override;
    size_t DownloadsInFlight(const std::string& url) const override;

    CImage m_imgBackground;
    CImage m_imgBarBack;
    CImage m_imgBarFill;
    CImage m_imgCanvas;
    ProgramIcon m_hIcon;
    CTransBtn m_btnClose;
    CTransBtn m_btnMinimize;
    CTransBtn m_btnToTray;
    CTransBtn m_btnCancelUpdate;
    CSystemTrayIcon m_trayIcon;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    intptr_t OnCheckTime(std::string url, std::string lastModified) override;
    void OnDownFinished(std::string url, const uint8_t* body, int64_t size) override;
    void OnDownError(std::string url) override;
    void OnDownProgress(std::string url, int64_t received, int64_t total) override;
    void OnTransferReport(const std::string& url, const TransferReport& report) override;

#if defined(_WIN32)
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
#else
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
#endif

private:
    void ShowMessage(const std::string& text) override;
    void Repaint() override;
    void RequestAttention() override;
    void EndRun() override;
    void CallAfter(std::chrono::milliseconds delay, std::function<void()> call) override;

    // A click on one of the picture buttons.
    void OnButton(ButtonRole role);
    // Any activation of the tray icon.
    void OnTrayActivated();
    CTransBtn& Button(ButtonRole role);

    // The toolkit's part: the window's ways of going and coming back.
    // Brings the window back, hidden or minimised, in front of the others.
    void BringBack();
    void HideWindow();
    void MinimizeWindow();

    UpdateRun m_run;
    static constexpr std::chrono::milliseconds kRepaintInterval{40};
    bool m_repaintScheduled = false;
#if defined(_WIN32)
    void PaintWindow();
    void RunDueCall(UINT_PTR timerId);
    // Calls waiting for their timers, by timer id.
    std::map<UINT_PTR, std::function<void()>> m_dueCalls;
    UINT_PTR m_nextTimerId = 1;
#endif
};
