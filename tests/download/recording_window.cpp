/*
 * Turns the calls a download window receives into entries of a shared log, and reads that log back
 * by URL. The notification overrides each fill in a Notification and hand it to Record, while a
 * transfer report goes straight into the log's map. Entries stay until a test clears them, so two
 * downloads of one URL read as a single word.
 */
#include "tests/download/recording_window.h"

#include "platform/window_port.h"
#include "platform/window_thread.h"

bool WordMatches(std::string_view word, std::string_view pattern) {
    if (pattern.empty()) return word.empty();
    const char letter = pattern[0];
    const char repeat = pattern.size() > 1 ? pattern[1] : '\0';
    if (repeat != '+' && repeat != '*')
        return !word.empty() && word[0] == letter && WordMatches(word.substr(1), pattern.substr(1));
    const size_t least = repeat == '+' ? 1 : 0;
    // Tries the shortest run first and lengthens it until the rest fits. For "CPPF" against
    // "CP+F", one P leaves "PF", which fails against "F"; two leave "F", which fits.
    for (size_t taken = 0;; ++taken) {
        if (taken >= least && WordMatches(word.substr(taken), pattern.substr(2))) return true;
        if (taken >= word.size() || word[taken] != letter) return false;
    }
}

std::string NotificationLog::Word(const std::string& url) const {
    std::string word;
    for (const auto& entry : entries)
        if (entry.url == url) word += static_cast<char>(entry.kind);
    return word;
}

std::vector<Notification> NotificationLog::For(const std::string& url) const {
    std::vector<Notification> selected;
    for (const auto& entry : entries)
        if (entry.url == url) selected.push_back(entry);
    return selected;
}

bool NotificationLog::WaitForEnd(const std::string& url, std::chrono::milliseconds bound) {
    return platform::RunEventsUntil(
        [&] {
            // An end already in the log satisfies this at once, so clear the entries before
            // fetching the same URL again.
            const std::string word = Word(url);
            return !word.empty() &&
                   (word.back() == Notification::Finished || word.back() == Notification::Error);
        },
        bound);
}

RecordingWindow::RecordingWindow(std::shared_ptr<NotificationLog> log)
    : FCDownloadFileWndBase(nullptr), m_log(std::move(log)) {}

intptr_t RecordingWindow::OnCheckTime(std::string url, std::string lastModified) {
    Notification notification{Notification::CheckTime, std::move(url)};
    notification.lastModified = std::move(lastModified);
    Record(std::move(notification));
    return checkTimeResult;
}

void RecordingWindow::OnDownFinished(std::string url, const uint8_t* bytes, int64_t size) {
    Notification notification{Notification::Finished, std::move(url)};
    // Reads 8 bytes past size, so a lent body must have them: a body of 10 gives 18 bytes of data.
    if (bytes)
        notification.data.assign(reinterpret_cast<const char*>(bytes),
                                 static_cast<size_t>(size) + 8);
    notification.lentBody = bytes != nullptr;
    notification.size = size;
    Record(std::move(notification));
}

void RecordingWindow::OnDownError(std::string url) {
    Record(Notification{Notification::Error, std::move(url)});
}

void RecordingWindow::OnDownProgress(std::string url, int64_t received, int64_t total) {
    Notification notification{Notification::Progress, std::move(url)};
    notification.received = received;
    notification.total = total;
    Record(std::move(notification));
}

void RecordingWindow::OnTransferReport(const std::string& url, const TransferReport& report) {
    m_log->reports[url] = report;
}

void RecordingWindow::Record(Notification notification) {
    notification.onWindowThread = platform::OnWindowThread();
    // Copied, not moved: the callback below gets the local one, which stays valid even if it
    // clears or grows entries.
    m_log->entries.push_back(notification);
    if (afterNotification) afterNotification(*this, notification);
}
