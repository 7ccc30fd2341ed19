/*
 * Draws a progress bar from two atomic counters that other threads raise, on a thread of its own
 * that wakes every 200 ms. The destructor joins that thread before it draws the last line, so Draw
 * never runs twice at once. ProgressLine only turns counts and elapsed time into text.
 */
#include "tools/publish/progress_meter.h"

#include <algorithm>

#include "tools/publish/byte_text.h"

namespace {

constexpr size_t kBarWidth = 24;
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
// Too early a rate says little about the time left.
constexpr auto kSettlingTime = std::chrono::seconds(1);

}  // namespace

std::string ProgressLine(const std::string& label, const ProgressCounts& counts,
                         std::chrono::milliseconds elapsed) {
    // Bytes decide the bar; files stand in when there are no bytes to do, and with neither the bar
    // is full.
    const double fraction =
        counts.bytes > 0 ? static_cast<double>(counts.bytesDone) / static_cast<double>(counts.bytes)
        : counts.files > 0
            ? static_cast<double>(counts.filesDone) / static_cast<double>(counts.files)
            : 1.0;
    // Capped at 1, or kBarWidth - filled could wrap around. Half done gives 12 marks.
    const size_t filled = static_cast<size_t>(std::min(fraction, 1.0) * kBarWidth);
    std::string line = label + " [" + std::string(filled, '#') +
                       std::string(kBarWidth - filled, '.') + "] " +
                       std::to_string(counts.filesDone) + "/" + std::to_string(counts.files) +
                       " files, " + BytesText(counts.bytesDone) + " of " + BytesText(counts.bytes);
    // With no bytes done the rate would be 0, and the time left is divided by it.
    if (elapsed < kSettlingTime || counts.bytesDone == 0) return line;
    const double seconds = static_cast<double>(elapsed.count()) / 1000;
    const double rate = static_cast<double>(counts.bytesDone) / seconds;
    const uint64_t bytesLeft =
        counts.bytes > counts.bytesDone ? counts.bytes - counts.bytesDone : 0;
    // 300 of 900 bytes in 2 seconds is 150 a second, so 600 bytes take 4 more.
    const double left = static_cast<double>(bytesLeft) / rate;
    return line + ", " + BytesText(static_cast<uint64_t>(rate)) + "/s, " +
           DurationText(static_cast<uint64_t>(left + 0.5)) + " left";
}

ProgressMeter::ProgressMeter(std::ostream& out, bool shown, std::string label, size_t files,
                             uint64_t bytes)
    : m_out(out), m_label(std::move(label)), m_files(files), m_bytes(bytes) {
    if (!shown) return;
    m_drawer = std::thread([this] { Redraw(); });
}

ProgressMeter::~ProgressMeter() {
    if (!m_drawer.joinable()) return;
    {
        // Set under the lock, so the drawer cannot miss the wake-up between testing the flag and
        // going to sleep.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_drawer.join();
    Draw();
    m_out << "\n" << std::flush;
}

void ProgressMeter::Redraw() {
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, kRedrawInterval, [this] { return m_stopping; })) Draw();
}

void ProgressMeter::Draw() {
    const ProgressCounts counts{m_filesDone, m_files, m_bytesDone, m_bytes};
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_start);
    // Clear to the end of the line: the line may have grown shorter.
    m_out << "\r" << ProgressLine(m_label, counts, elapsed) << "\x1b[K" << std::flush;
}
