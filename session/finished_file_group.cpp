/*
 * Gathers files and hands them on as one batch, with a single timer serving successive groups. Add
 * stamps the time of a group's first file and Tick measures against that stamp, so a tick left
 * over from a closed group either waits on for the newer one or, with none open, lapses until the
 * next Add.
 */
#include "session/finished_file_group.h"

#include <utility>

FinishedFileGroup::FinishedFileGroup(Install install, TickRequest requestTick, Clock clock)
    : m_install(std::move(install)),
      m_requestTick(std::move(requestTick)),
      m_clock(std::move(clock)) {}

void FinishedFileGroup::Add(FinishedFile file) {
    if (m_files.empty()) m_opened = m_clock();
    m_bytes += file.bytes;
    m_files.push_back(std::move(file));
    if (m_files.size() >= kMostFiles || m_bytes >= kMostBytes) return Close();
    if (m_tickRequested) return;
    m_tickRequested = true;
    m_requestTick(UntilDue());
}

void FinishedFileGroup::Tick() {
    m_tickRequested = false;
    if (m_files.empty()) return;
    const std::chrono::milliseconds wait = UntilDue();
    // If a group fills and closes and the next opens at 100 ms, the first group's tick at 250 ms
    // finds 100 ms left and asks again.
    if (wait.count() <= 0) return Close();
    m_tickRequested = true;
    m_requestTick(wait);
}

void FinishedFileGroup::Close() {
    if (m_files.empty()) return;
    m_bytes = 0;
    m_install(std::exchange(m_files, {}));
}

std::chrono::milliseconds FinishedFileGroup::UntilDue() const {
    // Rounded up: a tick that comes a fraction early would only ask for another.
    return std::chrono::ceil<std::chrono::milliseconds>(m_opened + kLongestWait - m_clock());
}
