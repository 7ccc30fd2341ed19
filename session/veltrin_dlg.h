#pragma once
// The update window: hosts one update run and shows its progress. It holds all of
// the run's state; the session's steps and the window's drawing are its operations.
#include <QIcon>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "download/download_window_base.h"
#include "platform/dialog.h"
#include "session/download_record.h"
#include "session/manifest_records.h"
#include "session/xml_document.h"
#include "ui/image.h"
#include "ui/system_tray_icon.h"
#include "ui/trans_btn.h"

class CVeltrinDlg : public FCDownloadFileWndBase<platform::CDialogEx> {
    Q_OBJECT
public:
    static constexpr int IDD = 102;

    explicit CVeltrinDlg(QWidget* parent = nullptr);
    ~CVeltrinDlg() override;

    // --- the update run (window thread) ---
    void Start();
    DownloadRecord* FindRecord(const std::string& url);
    void StartNextDownload();
    void RefreshProgress();
    void ProcessManifest(const uint8_t* body, uint32_t length);
    void InstallDownloadedFile(DownloadRecord& record, const std::string& url);
    // False when the file was opened but could not be written whole: the user has
    // been told, and the run stops.
    bool WriteDownloadedFile(const uint8_t* body, const std::string& targetPath, uint32_t length);
    bool LaunchLobby();
    void OnCancel() override;

    // --- state of the run, in the order the window declares it ---
    uint32_t m_percent = 0;
    std::string m_manifestUrl;
    std::string m_appFolder;
    std::string m_currentFileName = "update.xml";
    std::string m_serverManifestPath;
    std::string m_localManifestPath;
    std::string m_lobbyExeName = "QuilloGameCenter.exe";
    std::unique_ptr<XmlDocument> m_serverDoc;
    std::unique_ptr<XmlDocument> m_localDoc;
    CImage m_imgBackground;
    CImage m_imgBarBack;
    CImage m_imgBarFill;
    CImage m_imgCanvas;
    std::map<std::string, ManifestItem> m_localItems;
    std::map<std::string, ManifestItem> m_serverItems;
    std::map<std::string, PendingFile> m_pendingFiles;
    std::vector<std::string> m_downloadQueue;
    uint32_t m_filesDone = 0;
    uint32_t m_bytesDone = 0;
    uint32_t m_bytesTotal = 0;
    uint32_t m_manifestBytesTotal = 0;
    uint32_t m_manifestBytesDone = 0;
    std::vector<std::unique_ptr<DownloadRecord>> m_records;
    bool m_selfUpdated = false;
    QIcon m_hIcon;
    CTransBtn m_btnClose;
    CTransBtn m_btnMinimize;
    CTransBtn m_btnToTray;
    CTransBtn m_btnCancelUpdate;
    CSystemTrayIcon m_trayIcon;

    // Set when a run stopped because an installed file could not be written.
    bool m_stopped = false;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    intptr_t OnCheckTime(std::string url, std::string lastModified) override;
    void OnDownFinished(std::string url, const uint8_t* body, int32_t size) override;
    void OnDownError(std::string url) override;
    void OnDownProgress(std::string url, int32_t received, int32_t total) override;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
