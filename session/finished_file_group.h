#pragma once
// Downloaded files that wait to be put in place together. Making each file
// durable, renaming it and saving the ledger after it cost a flush of the disk
// per file and a whole ledger per file; a group pays for them once. A group
// closes when its first file has waited kLongestWait, when it holds kMostFiles
// files or kMostBytes bytes, and whenever the run closes it (at a stop, an error
// and the run's end). A kill loses at most the open group, whose files the next
// run fetches again.
//
// Used on the run's thread only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IncomingFile;

// One file of a group: its download's URL, its content, and the bytes that came
// for it.
struct FinishedFile {
    std::string url;
    std::shared_ptr<IncomingFile> content;
    uint64_t bytes = 0;
};

class FinishedFileGroup {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Asks for one call of Tick after the delay, on the run's thread.
    using TickRequest = std::function<void(std::chrono::milliseconds delay)>;
    // Puts a closed group's files in place, in the order they joined.
    using Install = std::function<void(std::vector<FinishedFile> files)>;

    static constexpr std::chrono::milliseconds kLongestWait{250};
    static constexpr size_t kMostFiles = 64;
    static constexpr uint64_t kMostBytes = uint64_t{256} << 20;

    FinishedFileGroup(Install install, TickRequest requestTick,
                      Clock clock = &std::chrono::steady_clock::now);

    // A file joins the open group, which closes at once when that fills it.
    void Add(FinishedFile file);
    // The tick asked for: closes the group once its first file has waited long
    // enough, else asks again for the rest of the wait.
    void Tick();
    // Closes the group now, when any file waits in it. The group is empty again
    // before its files are installed, so an installation that ends in a close
    // finds nothing more to do.
    void Close();

    size_t Size() const { return m_files.size(); }

private:
    std::chrono::milliseconds UntilDue() const;

    Install m_install;
    TickRequest m_requestTick;
    Clock m_clock;
    std::vector<FinishedFile> m_files;
    uint64_t m_bytes = 0;
    std::chrono::steady_clock::time_point m_opened{};
    // At most one tick is outstanding, whatever groups closed early meanwhile.
    bool m_tickRequested = false;
};
