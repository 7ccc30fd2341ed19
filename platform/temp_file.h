#pragma once
// A scratch file in the system's temporary folder that exists exactly as long as
// its owner: created empty with a unique name, deleted when the owner goes, on every
// path.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

class TempFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TempFile {
public:
    // Creates <temporary folder>/<prefix>XXXXXX, the folder being $TMPDIR, else /tmp.
    // Throws TempFileError when the file cannot be created.
    explicit TempFile(const std::string& prefix);
    // Closes and deletes the file.
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return m_path; }

    // Appends size bytes at the end. Throws TempFileError when they cannot all be written.
    void Append(const void* data, size_t size);

    // The file's present length in bytes.
    uint64_t Size() const { return m_size; }

    // Reads the first size bytes into out. Throws TempFileError when it cannot.
    void ReadBack(void* out, size_t size) const;

private:
    std::string m_path;
    int m_fd = -1;
    uint64_t m_size = 0;
};

}  // namespace platform
