/*
 * Lays out a minidump in order, handing back file offsets before the bytes have necessarily
 * reached the file. m_position counts written and buffered bytes together, so the buffer's own
 * place in the file is m_position - m_buffered, and a flush must come before m_position moves past
 * bytes that are not in the buffer. A failed flush is remembered in m_failed while appending goes
 * on, and Finish reports it at the end.
 */
#include "crash/linux/minidump_file.h"

#include <cstring>

#include "crash/linux/process_access.h"

minidump::LocationDescriptor MinidumpFile::Append(const void* data, std::size_t size) {
    Pad();
    const minidump::LocationDescriptor location{static_cast<uint32_t>(size), m_position};
    AppendMore(data, size);
    return location;
}

void MinidumpFile::AppendMore(const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // The buffer is flushed only when more bytes are waiting: 20000 bytes added to an empty
        // buffer write out 16384 and leave 3616 buffered.
        if (m_buffered == sizeof m_buffer) {
            Flush();
        }
        const std::size_t room = sizeof m_buffer - m_buffered;
        const std::size_t chunk = size < room ? size : room;
        memcpy(m_buffer + m_buffered, bytes, chunk);
        m_buffered += chunk;
        m_position += static_cast<uint32_t>(chunk);
        bytes += chunk;
        size -= chunk;
    }
}

minidump::LocationDescriptor MinidumpFile::AppendMemory(const void* address, std::size_t size) {
    Pad();
    // The range bypasses the buffer. Bytes still buffered when m_position jumps past it would
    // later be written at the wrong offset.
    Flush();
    const minidump::LocationDescriptor location{static_cast<uint32_t>(size), m_position};
    // An unreadable range does not set m_failed, so one bad address does not cost the whole dump.
    if (!crash::WriteToFileAt(m_fd, m_position, address, size)) {
        // Keep the offsets of everything that follows right.
        static const unsigned char zeros[4096] = {};
        for (std::size_t left = size; left > 0;) {
            const std::size_t chunk = left < sizeof zeros ? left : sizeof zeros;
            // For 10000 bytes the zeros go out as 4096, 4096 and 1808, at 0, 4096 and 8192 from
            // m_position, which moves only afterwards.
            crash::WriteToFileAt(m_fd, m_position + (size - left), zeros, chunk);
            left -= chunk;
        }
    }
    m_position += static_cast<uint32_t>(size);
    return location;
}

uint32_t MinidumpFile::AppendString(const char* utf8, std::size_t length) {
    uint16_t units[1024];
    uint32_t count = 0;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(utf8);
    const unsigned char* end = text + length;
    // Leaves room for a surrogate pair and the terminator, so longer text is cut at 1022 or 1023
    // units.
    while (text < end && count + 2 < sizeof units / sizeof units[0]) {
        uint32_t codePoint = *text++;
        int continuation = codePoint >= 0xF0   ? 3
                           : codePoint >= 0xE0 ? 2
                           : codePoint >= 0xC0 ? 1
                                               : 0;
        codePoint &= continuation == 3   ? 0x07
                     : continuation == 2 ? 0x0F
                     : continuation == 1 ? 0x1F
                                         : 0x7F;
        // Stops early at a byte that does not continue the sequence, which then starts the next
        // character. The bytes E2 82 AC give 0x2, 0x82, then 0x20AC.
        for (; continuation > 0 && text < end && (*text & 0xC0) == 0x80; --continuation) {
            codePoint = (codePoint << 6) | (*text++ & 0x3F);
        }
        if (codePoint >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            codePoint -= 0x10000;
            units[count++] = static_cast<uint16_t>(0xD800 | (codePoint >> 10));
            units[count++] = static_cast<uint16_t>(0xDC00 | (codePoint & 0x3FF));
        } else {
            units[count++] = static_cast<uint16_t>(codePoint);
        }
    }
    units[count] = 0;
    // The stored length leaves out the terminator that is written after the text: four units store
    // 8 and are followed by 10 bytes.
    const uint32_t byteLength = count * 2;
    const uint32_t rva = Append(&byteLength, sizeof byteLength).rva;
    AppendMore(units, (count + 1) * 2);
    return rva;
}

bool MinidumpFile::Finish(uint32_t offset, const void* data, std::size_t size) {
    Flush();
    // After a failed flush `data` is not written at all, so a header passed here never vouches for
    // an incomplete file.
    return !m_failed && crash::WriteToFileAt(m_fd, offset, data, size);
}

bool MinidumpFile::Flush() {
    const uint32_t start = m_position - static_cast<uint32_t>(m_buffered);
    if (m_buffered > 0 && !crash::WriteToFileAt(m_fd, start, m_buffer, m_buffered)) {
        m_failed = true;
    }
    // Emptied even after a failure, so that later appends still have room and their offsets stay
    // consistent.
    m_buffered = 0;
    return !m_failed;
}

// Records start on 8-byte boundaries, as the readers of the format expect.
void MinidumpFile::Pad() {
    static const unsigned char zeros[8] = {};
    // Position 13 needs 3 bytes; the outer remainder turns the 8 that position 16 would give into
    // 0.
    const uint32_t padding = (8 - m_position % 8) % 8;
    if (padding > 0) {
        const uint32_t before = m_position;
        const std::size_t room = sizeof m_buffer - m_buffered;
        if (room < padding) {
            Flush();
        }
        memcpy(m_buffer + m_buffered, zeros, padding);
        m_buffered += padding;
        m_position = before + padding;
    }
}
