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
    // The longest a record waits for its save while the run goes on.
    static constexpr std::chrono::milliseconds kInterval{250};

    // save writes the ledger to disk; false when it could not.
    explicit LedgerGroupCommit(std::function<bool()> save,
                               Clock clock = &std::chrono::steady_clock::now);

    // A file's record changed in the ledger document, after the file itself
    // reached the disk.
    void Recorded();
    // Time went by (a download made progress): saves a record whose wait is over.
    void Tick();
    // Saves every waiting record now.
    void Flush();

    bool HasWaitingRecords() const { return m_waiting; }

private:
    void Save();

    std::function<bool()> m_save;
    Clock m_clock;
    bool m_waiting = false;
    bool m_savedBefore = false;
    std::chrono::steady_clock::time_point m_lastSave{};
};
