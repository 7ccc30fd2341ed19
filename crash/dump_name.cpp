/*
 * Builds the distinctive part of a crash dump's file name and puts it in place of a path's
 * extension, with no allocation and no printf. Both functions write through one small bounded
 * writer over memory the caller owns. BuildDumpName fills a buffer whose text can then be handed
 * to ReplaceExtensionWithDumpSuffix as `name`.
 */
#include "crash/dump_name.h"

#include <cstdint>
#include <cstring>

#include "crash/crash_process.h"
#include "platform/tick_count.h"

namespace {

// A formatter of our own: the C library's printf family is not safe in a signal
// handler.
class NameWriter {
public:
    NameWriter(char* buffer, unsigned capacity) : m_buffer(buffer), m_capacity(capacity) {}

    // One place is held back for the terminator: with a capacity of 64, 63 characters are stored
    // and later ones are dropped silently. The text is terminated after every call, so it can be
    // read at any point. The capacity must be at least 1, since the terminator is written
    // regardless.
    void Char(char c) {
        if (m_used + 1 < m_capacity) {
            m_buffer[m_used++] = c;
        }
        m_buffer[m_used] = '\0';
    }

    void Text(const char* text) {
        while (*text != '\0') {
            Char(*text++);
        }
    }

    // At least `minDigits` digits, more when the value needs them.
    void Number(uint32_t value, uint32_t base, int minDigits) {
        // Enough for a 32-bit value in the bases used here: 10 digits in decimal, 8 in
        // hexadecimal. Base 2 would need up to 32.
        char digits[16];
        int count = 0;
        // Digits come out lowest first and are written back in reverse below. Testing after the
        // first pass gives zero its single digit.
        do {
            digits[count++] = "0123456789ABCDEF"[value % base];
            value /= base;
        } while (value != 0);
        for (int pad = count; pad < minDigits; ++pad) {
            Char('0');
        }
        while (count > 0) {
            Char(digits[--count]);
        }
    }

private:
    char* m_buffer;
    unsigned m_capacity;
    unsigned m_used = 0;
};

constexpr unsigned kNameCapacity = 64;

}  // namespace

void BuildDumpName(char* buffer) {
    const crash::LocalTime now = crash::GetLocalTime();
    const uint32_t threadId = crash::GetCurrentThreadId();
    const uint32_t processId = crash::GetCurrentProcessId();
    const uint32_t seconds = static_cast<uint32_t>(crash::SecondsSince1970());
    const int random = crash::SeededRandom(platform::GetTickCount());

    NameWriter name(buffer, kNameCapacity);
    name.Char('{');
    name.Number(seconds, 16, 8);
    name.Char('-');
    name.Number(processId, 16, 4);
    name.Char('-');
    name.Number(threadId, 16, 4);
    name.Char('-');
    name.Number(static_cast<uint32_t>(random), 16, 4);
    name.Char('-');
    // 7 March 2005 gives 5 * 10000 + 3 * 100 + 7 = 50307, which the minimum of six digits turns
    // into 050307.
    name.Number(static_cast<uint32_t>((now.year % 100) * 10000 + now.month * 100 + now.day), 10, 6);
    name.Number(static_cast<uint32_t>(now.hour * 10000 + now.minute * 100 + now.second), 10, 6);
    name.Char('}');
}

bool ReplaceExtensionWithDumpSuffix(char* path, unsigned capacity, const char* name) {
    const std::size_t length = strnlen(path, capacity);
    // Searching for the dot only after the last slash keeps a dot in a directory name from being
    // taken for an extension.
    const char* fileName = strrchr(path, '/');
    fileName = fileName == nullptr ? path : fileName + 1;
    char* extension = strrchr(const_cast<char*>(fileName), '.');
    if (extension == nullptr) {
        extension = path + length;
    }
    const std::size_t keep = static_cast<std::size_t>(extension - path);
    const std::size_t suffix = 1 + strlen(name) + 1 + strlen("Crash.DMP");
    // The size is checked before anything is written, so a refusal leaves the path intact. For
    // "/logs/app.exe" and the name "{A}", 9 kept chars, 14 of suffix and the terminator need a
    // capacity of 24.
    if (keep + suffix + 1 > capacity) {
        return false;
    }
    NameWriter writer(extension, static_cast<unsigned>(capacity - keep));
    writer.Char(' ');
    writer.Text(name);
    writer.Char(' ');
    writer.Text("Crash.DMP");
    return true;
}
