#pragma once
// A scratch file in the system's temporary folder that exists exactly as long as
// its owner: created empty and without a name in the folder, so that it is gone
// when the owner goes, on every path, a kill of the process included. Used by
// one thread at a time; every call blocks until the file system has answered.
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/error_or.h"

namespace platform {

class TempFile {
public:
    // Creates the file in $TMPDIR, else /tmp. Where the file system cannot make a
    // file without a name, it is made as <prefix>XXXXXX and its name removed at once.
    static ErrorOr<TempFile> Create(const std::string& prefix);
    // Closes and deletes the file.
    ~TempFile();
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Appends size bytes at the end; the bytes written before a failure stay.
    std::error_code Append(const void* data, size_t size);

    // The file's present length in bytes.
    uint64_t Size() const { return m_size; }

    // Reads the first size bytes into out; EIO when the file is shorter.
    std::error_code ReadBack(void* out, size_t size) const;

private:
    explicit TempFile(int fd);
    void Delete();

    int m_fd = -1;
    uint64_t m_size = 0;
};

}  // namespace platform
