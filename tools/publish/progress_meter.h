#pragma once
// The progress bar an operator watches on a terminal while a release is read and
// written: files and bytes done, the rate, and the time left.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

struct ProgressCounts {
    size_t filesDone = 0;
    size_t files = 0;
    uint64_t bytesDone = 0;
    uint64_t bytes = 0;
};

// One line of the bar, without the carriage return that redraws it.
std::string ProgressLine(const std::string& label, const ProgressCounts& counts,
                         std::chrono::milliseconds elapsed);

class ProgressMeter {
public:
    // Redraws the line on out a few times a second while it lives, when shown;
    // otherwise stays silent.
    ProgressMeter(std::ostream& out, bool shown, std::string label, size_t files, uint64_t bytes);
    // Draws the final state and ends the line.
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

    // Called from any thread; never blocks.
    void AddBytes(uint64_t bytes) { m_bytesDone += bytes; }
    void FileDone() { ++m_filesDone; }

private:
    void Draw();
    void Redraw();

    std::ostream& m_out;
    const std::string m_label;
    const size_t m_files;
    const uint64_t m_bytes;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::atomic<size_t> m_filesDone{0};
    std::atomic<uint64_t> m_bytesDone{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_drawer;
};
