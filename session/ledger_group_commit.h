#pragma once
// When the ledger reaches the disk while files keep arriving. Rewriting the whole
// ledger after every file made a run of n small files write about n²/2 items, so
// records are grouped: the first record after a quiet interval is saved at once,
// later ones wait until the interval since the last save is over, and a stop, an
// error or the run's end saves whatever waits. A kill therefore loses at most the
// records of the last interval, whose files the next run fetches again.
//
// Used on the run's thread only.
#include <chrono>
#include <functional>

class LedgerGroupCommit {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Asks for one call of Tick after the delay, on the run's thread.
    using TickRequest = std::function<void(std::chrono::milliseconds delay)>;
    // The longest a record waits for its save while the run goes on.
    static constexpr std::chrono::milliseconds kInterval{250};

    // save writes the ledger to disk; false when it could not.
    LedgerGroupCommit(std::function<bool()> save, TickRequest requestTick,
                      Clock clock = &std::chrono::steady_clock::now);

    // A file's record changed in the ledger document, after the file itself
    // reached the disk.
    void Recorded();
    // The tick asked for: saves the waiting records once their interval is over.
    void Tick();
    // Saves every waiting record now.
    void Flush();

    bool HasWaitingRecords() const { return m_waiting; }

private:
    std::chrono::milliseconds UntilIntervalEnds() const;
    void Save();

    std::function<bool()> m_save;
    TickRequest m_requestTick;
    Clock m_clock;
    bool m_waiting = false;
    bool m_tickRequested = false;
    bool m_savedBefore = false;
    std::chrono::steady_clock::time_point m_lastSave{};
};
