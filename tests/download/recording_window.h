#pragma once
// A download window for tests: records every notification with the thread it ran on
// into a log that outlives the window, and copies finished bodies during the call.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "download/download_window_base.h"
#include "platform/dialog.h"

struct Notification {
    // One letter per kind, so that a sequence of notifications reads as a word.
    enum Kind : char {
        CheckTime = 'C',
        Progress = 'P',
        Finished = 'F',
        Error = 'E',
    };
    Kind kind;
    std::string url;
    std::string lastModified;  // check-time
    std::string data;          // finished: the body and the 8 bytes after it
    bool lentBody = false;     // finished: whether a body came with it
    int64_t size = 0;          // finished
    int64_t received = 0;      // progress
    int64_t total = 0;         // progress
    bool onWindowThread = false;
};

// Whether a word of notification letters fits a pattern of letters, each optionally
// followed by '+' (one or more) or '*' (any number).
bool WordMatches(std::string_view word, std::string_view pattern);

class NotificationLog {
public:
    // The kinds of the notifications for url, in order, as a word of letters.
    std::string Word(const std::string& url) const;
    std::vector<Notification> For(const std::string& url) const;
    // Runs the event loop until url has had its finished or error notification.
    bool WaitForEnd(const std::string& url,
                    std::chrono::milliseconds bound = std::chrono::seconds(20));

    std::vector<Notification> entries;
    // The last transfer report of each URL.
    std::map<std::string, TransferReport> reports;
};

class RecordingWindow : public FCDownloadFileWndBase<platform::CDialogEx> {
public:
    explicit RecordingWindow(std::shared_ptr<NotificationLog> log);

    // The check-time answer.
    intptr_t checkTimeResult = 1;
    // Runs after each notification has been recorded, on the window's thread.
    std::function<void(RecordingWindow&, const Notification&)> afterNotification;

    // The worker threads made so far.
    size_t WorkerCount() const { return m_workers.Count(); }
    // Whether no request is queued or running.
    bool WorkersIdle() const { return m_workers.IsIdle(); }
    // Whether every worker made so far has ended its thread.
    bool WorkersEnded() { return m_workers.WaitForEnd(std::chrono::milliseconds(0)); }

protected:
    intptr_t OnCheckTime(std::string url, std::string lastModified) override;
    void OnDownFinished(std::string url, const uint8_t* bytes, int64_t size) override;
    void OnDownError(std::string url) override;
    void OnDownProgress(std::string url, int64_t received, int64_t total) override;
    void OnTransferReport(const std::string& url, const TransferReport& report) override;

private:
    void Record(Notification notification);

    std::shared_ptr<NotificationLog> m_log;
};
