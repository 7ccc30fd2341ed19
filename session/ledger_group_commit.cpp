#include "session/ledger_group_commit.h"

#include <utility>

LedgerGroupCommit::LedgerGroupCommit(std::function<bool()> save, Clock clock)
    : m_save(std::move(save)), m_clock(std::move(clock)) {}

void LedgerGroupCommit::Recorded() {
    m_waiting = true;
    Tick();
}

void LedgerGroupCommit::Tick() {
    if (!m_waiting) return;
    if (m_savedBefore && m_clock() - m_lastSave < kInterval) return;
    Save();
}

void LedgerGroupCommit::Flush() {
    if (m_waiting) Save();
}

void LedgerGroupCommit::Save() {
    // A save that fails leaves the records waiting: the next one tries again, and
    // until then the ledger on disk still names only what is in place.
    m_waiting = !m_save();
    m_savedBefore = true;
    m_lastSave = m_clock();
}
