#pragma once
// Sequential output of a minidump: records are appended and their offsets (RVAs)
// handed back. Small records gather in a fixed buffer; large memory ranges go to
// the file directly; every write names its offset. Async-signal-safe; one writer at a time.
#include <cstddef>
#include <cstdint>

#include "crash/linux/minidump_format.h"

class MinidumpFile {
public:
    explicit MinidumpFile(int fd) : m_fd(fd) {}
    MinidumpFile(const MinidumpFile&) = delete;
    MinidumpFile& operator=(const MinidumpFile&) = delete;

    // Where the next appended byte goes.
    uint32_t Position() const { return m_position; }

    // Starts a record on an 8-byte boundary.
    minidump::LocationDescriptor Append(const void* data, std::size_t size);
    // Continues the record just appended, with no padding in between.
    void AppendMore(const void* data, std::size_t size);
    // Process memory, copied by the kernel; an unreadable range becomes zeros.
    minidump::LocationDescriptor AppendMemory(const void* address, std::size_t size);
    // A MINIDUMP_STRING: byte length and UTF-16 text with a terminator.
    uint32_t AppendString(const char* utf8, std::size_t length);

    // Writes what is buffered, then `data` at `offset` (for the header, last).
    bool Finish(uint32_t offset, const void* data, std::size_t size);

private:
    bool Flush();
    void Pad();

    int m_fd;
    bool m_failed = false;
    uint32_t m_position = 0;
    std::size_t m_buffered = 0;
    unsigned char m_buffer[16384];
};
