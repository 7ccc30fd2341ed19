// The run's lines in its support log: the manifest, each file, and the end.
#include <cassert>

#include "session/update_run.h"

// A missing report is passed as null and a missing serial as an empty text, so this can be called
// before any answer or document exists.
void UpdateRun::LogManifest(std::string_view result, std::string_view cause) {
    // The first entry wins. When the signature cannot be had, OnDownError logs the exact cause and
    // then calls StopRun, which comes here again with only the player's message.
    if (m_manifestLogged) return;
    m_manifestLogged = true;
    const auto report = m_transferReports.find(m_manifestUrl);
    const TiXmlElement* root = m_serverDoc ? m_serverDoc->FirstChildElement() : nullptr;
    const char* serial = root && cause.empty() ? root->Attribute("serial") : nullptr;
    // Kept for the run's last line too, where OnCancel gives it as the number of files in all.
    m_filesToFetch = cause.empty() ? m_pendingFiles.size() : 0;
    m_log.ManifestDone({.url = m_manifestUrl,
                        .report = report != m_transferReports.end() ? &report->second : nullptr,
                        .result = result,
                        .serial = serial ? serial : "",
                        .fetch = m_filesToFetch,
                        .withdraw = m_withdrawnFiles,
                        .cause = cause});
}

void UpdateRun::LogFile(const std::string& url, const IncomingFile* content,
                        std::string_view result, std::string_view cause) {
    const auto pending = m_pendingFiles.find(url);
    const auto report = m_transferReports.find(url);
    std::string_view way = "whole";
    // Resumed is asked first, so content that is both resumed and made from ranges is logged as
    // resumed.
    if (content && content->Resumed())
        way = "resumed";
    else if (content && content->MadeFromRanges())
        way = "delta";
    // A string of its own, because the entry below holds only a view of it. A URL with no pending
    // file is shown without its credentials and query.
    const std::string name =
        pending != m_pendingFiles.end() ? pending->second.name : AddressForLog(url);
    m_log.FileDone({.name = name,
                    .report = report != m_transferReports.end() ? &report->second : nullptr,
                    .way = way,
                    .resumedFrom = content ? content->ResumedFrom() : 0,
                    .result = result,
                    .cause = cause});
    // Erased only now, since FileDone was handed a pointer into this entry.
    if (report != m_transferReports.end()) m_transferReports.erase(report);
}

std::string_view UpdateRun::Outcome() const {
    switch (m_state) {
        case RunState::Finishing:
            return m_selfUpdated ? "the updater started its new copy" : "the lobby started";
        case RunState::Stopped:
            return "stopped";
        case RunState::Created:
        case RunState::ManifestPhase:
        case RunState::FilePhase:
            break;
        case RunState::Ended:
            return "ended";
    }
    // OnDownError goes to OnCancel straight from the manifest or file phase, so the state alone
    // cannot tell a failure from a run closed early; m_failedOut does.
    return m_failedOut ? "a download failed" : "closed before the end";
}
