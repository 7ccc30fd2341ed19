#pragma once
// A file that appears under its final name only complete: it is written under a
// temporary name in the same folder, reaches the disk, and is then renamed into
// place. A player's request meets the old file or the new one, never a torn one.
#include <filesystem>
#include <string>

class StagedFile {
public:
    // Creates the folder when needed and a temporary file in it. Throws
    // std::runtime_error when it cannot.
    explicit StagedFile(const std::filesystem::path& folder);
    // Removes the temporary file unless it was committed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    void Write(const char* data, size_t length);
    // Flushes the content to the disk and closes the file, which takes no more
    // writes; lets a caller bring several files to the disk before renaming any.
    // Throws std::runtime_error on failure.
    void FlushAndClose();
    // Flushes the content unless already done, and renames it to target, which
    // must be in the same folder. Throws std::runtime_error on failure.
    void CommitAs(const std::filesystem::path& target);
    // From here on the temporary file outlives this object even when it is never
    // committed: a journal names it, and whoever completes that journal renames it.
    void Keep() { m_kept = true; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_kept = false;
    bool m_endsInHole = false;
};
