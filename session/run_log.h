#pragma once
// What one update run writes to the support log (see support_log.h), event by
// event: its start (the updater's version, the system), the manifest (where it
// came from, the answer, the release's serial, how many files the run fetches
// and withdraws), each file (its name, the bytes fetched for it, the seconds it
// took, the answer, the retries, whether it came whole, as a delta or resumed,
// and what became of it, with the cause of a failure), every message the
// player is shown, and the run's end with its outcome and duration.
//
// Used on the run's thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "download/transfer_report.h"
#include "session/support_log.h"

class RunLog {
public:
    // appFolder ends in "/": the log lies there, beside the program.
    explicit RunLog(const std::string& appFolder);

    void Started();

    // The manifest arrived or failed at url, as report tells (none: no worker
    // reported). serial is the release's, empty when it has none. result says
    // what the run made of it; cause, why it could not use it.
    struct Manifest {
        std::string_view url;
        const TransferReport* report = nullptr;
        std::string_view result;
        std::string_view serial;
        size_t fetch = 0;
        size_t withdraw = 0;
        std::string_view cause;
    };
    void ManifestDone(const Manifest& manifest);

    struct File {
        std::string_view name;
        const TransferReport* report = nullptr;
        // "whole", "delta" or "resumed", with the bytes an earlier run kept.
        std::string_view way;
        uint64_t resumedFrom = 0;
        std::string_view result;
        std::string_view cause;
    };
    void FileDone(const File& file);

    void Message(std::string_view text);

    // outcome: how the run ended; files done of all the run fetched.
    void Ended(std::string_view outcome, size_t filesDone, size_t files);

private:
    SupportLog m_log;
    const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
};
