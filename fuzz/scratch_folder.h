#pragma once
// A folder of the fuzzer's own under $TMPDIR (else /tmp), emptied before every
// input so that no input sees what an earlier one left, and removed at exit.
#include <string>

class ScratchFolder {
public:
    // Makes the folder; aborts the fuzzer when it cannot, as nothing can run then.
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Removes everything inside the folder, keeping the folder itself.
    void Empty() const;

    // The folder's path, ending in "/".
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Small file helpers for the targets; a failure to write aborts the fuzzer.
void WriteWholeFile(const std::string& path, const std::string& bytes);
std::string ReadWholeFile(const std::string& path);
bool FileExists(const std::string& path);
