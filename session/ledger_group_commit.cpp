#include "session/ledger_group_commit.h"

#include <utility>

LedgerGroupCommit::LedgerGroupCommit(std::function<bool()> save, TickRequest requestTick,
                                     Clock clock)
    : m_save(std::move(save)), m_requestTick(std::move(requestTick)), m_clock(std::move(clock)) {}

void LedgerGroupCommit::Recorded() {
    m_waiting = true;
    if (m_tickRequested) return;
    const std::chrono::milliseconds wait = UntilIntervalEnds();
    if (wait.count() <= 0) {
        Save();
        return;
    }
    m_tickRequested = true;
    m_requestTick(wait);
}

void LedgerGroupCommit::Tick() {
    m_tickRequested = false;
    if (m_waiting) Recorded();
}

void LedgerGroupCommit::Flush() {
    if (m_waiting) Save();
}

std::chrono::milliseconds LedgerGroupCommit::UntilIntervalEnds() const {
    if (!m_savedBefore) return {};
    // Rounded up: a tick that comes a fraction early would only ask for another.
    return std::chrono::ceil<std::chrono::milliseconds>(m_lastSave + kInterval - m_clock());
}

void LedgerGroupCommit::Save() {
    // A save that fails leaves the records waiting: the next record or the next
    // flush tries again, and until then the ledger on disk names only what is in
    // place.
    m_waiting = !m_save();
    m_savedBefore = true;
    m_lastSave = m_clock();
}
