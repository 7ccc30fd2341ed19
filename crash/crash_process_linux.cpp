/*
 * Gives the crash handler its view of the process: ids, clock, threads, /proc files and the dump
 * file. PrepareCrashProcessAccess has to run beforehand, outside any handler, because it makes the
 * library calls that may lock and stores their results in file-scope variables. The functions used
 * during a crash read those variables and otherwise go mostly through direct system calls. Before
 * that preparation, the /proc readers return 0 and local time equals UTC.
 */
#include "crash/linux/process_access.h"

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

// Everything here may run inside a fatal-signal handler, so input and output go
// through plain system calls: no locks, no allocation, and no sanitizer wrapper
// checking the memory a dump copies (other threads' stacks are full of poisoned
// red zones under AddressSanitizer).
namespace crash {
namespace {

// A handle on /proc/self, or -1 while there is none; ReadProcSelfFile and ListThreadIds open their
// entries relative to it.
std::atomic<int> g_procSelf{-1};
std::atomic<long> g_utcOffsetSeconds{0};
uint32_t g_processorCount = 1;
// Room for "Linux", three blanks and three uname fields of at most 64 characters: 5 + 3 + 192 =
// 200 of 260 bytes.
char g_kernelDescription[4 * sizeof(utsname::release)] = "Linux";

// The target must already be terminated within its capacity. Text that does not fit is cut, and
// the result stays terminated.
void AppendText(char* target, std::size_t capacity, const char* text) {
    std::size_t used = strnlen(target, capacity);
    while (*text != '\0' && used + 1 < capacity) {
        target[used++] = *text++;
    }
    target[used] = '\0';
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
void CivilFromDays(long days, int* year, int* month, int* day) {
    // Moves day 0 to 1 March of year 0, so that a leap day is the last day of its year. Day 0 of
    // 1970 becomes 719468: era 4, day of era 135080, year of era 369, day of year 306, month index
    // 10, which comes out as 1 January 1970.
    days += 719468;
    // Division truncates toward zero, so negative days are shifted first to round down; each era
    // is 400 years, or 146097 days.
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month index 0 is March. Five months from March on have 153 days, which is where the factors
    // come from; indexes 10 and 11 are January and February of the next calendar year.
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    *month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

}  // namespace

void PrepareCrashProcessAccess() {
    if (g_procSelf.load() < 0) {
        const int fd = open("/proc/self", O_PATH | O_DIRECTORY | O_CLOEXEC);
        int expected = -1;
        // If another thread stored its handle first, that one stays and this one is closed.
        if (fd >= 0 && !g_procSelf.compare_exchange_strong(expected, fd)) {
            close(fd);
        }
        cpu_set_t cpus;
        // Counts the processors the calling thread may run on, not those installed; on failure the
        // count is left alone.
        if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
            g_processorCount = static_cast<uint32_t>(CPU_COUNT(&cpus));
        }
        utsname name{};
        if (uname(&name) == 0) {
            const char* parts[] = {" ", name.release, " ", name.version, " ", name.machine};
            for (const char* part : parts) {
                AppendText(g_kernelDescription, sizeof g_kernelDescription, part);
            }
        }
    }
    // localtime_r takes the time zone lock, so the offset is looked up here,
    // outside any handler. A daylight-saving change later in the run shifts the
    // dump's local time by that hour.
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        g_utcOffsetSeconds.store(local.tm_gmtoff);
    }
}

uint32_t GetCurrentProcessId() { return static_cast<uint32_t>(syscall(SYS_getpid)); }

uint32_t GetCurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

uint32_t ProcessorCount() { return g_processorCount; }

const char* KernelDescription() { return g_kernelDescription; }

uint64_t SecondsSince1970() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec);
}

LocalTime GetLocalTime() {
    // The offset is the one stored at the last preparation, so no time zone lookup happens here.
    const long seconds = static_cast<long>(SecondsSince1970()) + g_utcOffsetSeconds.load();
    long days = seconds / 86400;
    long secondOfDay = seconds % 86400;
    // The remainder takes the sign of the dividend: -3600 gives day 0 and second -3600, corrected
    // to day -1 and second 82800, which is 23:00 on the day before.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    LocalTime result{};
    CivilFromDays(days, &result.year, &result.month, &result.day);
    result.hour = static_cast<int>(secondOfDay / 3600);
    result.minute = static_cast<int>(secondOfDay / 60 % 60);
    result.second = static_cast<int>(secondOfDay % 60);
    return result;
}

int SeededRandom(uint32_t seed) {
    // rand() shares one state behind a lock; the same generator with a state of
    // our own is safe here. Its 31-bit result is cut to the 15 bits of 0..32767.
    char state[128];
    // Must be zeroed before initstate_r, which looks at the state pointer already in it.
    random_data generator{};
    initstate_r(seed, state, sizeof state, &generator);
    int32_t value = 0;
    random_r(&generator, &value);
    // The largest value, 0x7FFFFFFF, becomes 0x7FFF, or 32767.
    return static_cast<int>((value >> 16) & 0x7FFF);
}

// A signal may end the pause early; the remaining time is not slept.
void PauseBriefly() {
    timespec pause{0, 1000000};
    syscall(SYS_nanosleep, &pause, nullptr);
}

// An existing file of that name is emptied and reused. A relative path starts at the current
// folder, and a failure gives -1.
int CreateDumpFile(const char* path) {
    return static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, path, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644));
}

// Continues after a partial write: if 4096 of 10000 bytes went out, the next call writes 5904
// bytes at offset + 4096. The file position is neither used nor moved, and size 0 succeeds without
// a call.
bool WriteToFileAt(int fd, uint64_t offset, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const long written = syscall(SYS_pwrite64, fd, bytes, size, offset);
        // A result of 0 counts as failure too, since retrying without progress could loop forever.
        if (written <= 0) {
            return false;
        }
        bytes += written;
        offset += static_cast<uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The sync has to come before the close, while the descriptor is still valid. Neither result
// reaches the caller.
void SyncAndCloseFile(int fd) {
    syscall(SYS_fsync, fd);
    syscall(SYS_close, fd);
}

// Repeats the read because /proc may hand out a file in pieces. The text is cut at the capacity
// and not terminated, and a result of 0 can mean a failure as well as an empty file.
std::size_t ReadProcSelfFile(const char* name, char* buffer, std::size_t capacity) {
    const int directory = g_procSelf.load();
    if (directory < 0) {
        return 0;
    }
    const int fd = static_cast<int>(syscall(SYS_openat, directory, name, O_RDONLY | O_CLOEXEC));
    if (fd < 0) {
        return 0;
    }
    std::size_t used = 0;
    while (used < capacity) {
        const long got = syscall(SYS_read, fd, buffer + used, capacity - used);
        if (got <= 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    syscall(SYS_close, fd);
    return used;
}

// Threads can start or end while the folder is read, so the list is not an exact snapshot. Ids
// beyond the capacity are dropped, and an error midway returns those found so far.
std::size_t ListThreadIds(uint32_t* out, std::size_t capacity) {
    const int directory = g_procSelf.load();
    if (directory < 0) {
        return 0;
    }
    const int fd = static_cast<int>(
        syscall(SYS_openat, directory, "task", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd < 0) {
        return 0;
    }
    alignas(8) char entries[4096];
    std::size_t count = 0;
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (got <= 0) {
            break;
        }
        for (long at = 0; at < got;) {
            // struct linux_dirent64: inode, offset, record length, type, name.
            unsigned short length = 0;
            // The inode and offset take 8 bytes each, which puts the 2-byte length at 16, the type
            // at 18 and the name at 19.
            memcpy(&length, entries + at + 16, sizeof length);
            const char* name = entries + at + 19;
            uint32_t id = 0;
            // Keeps out "." and "..", the entries that are no thread ids; the number computed for
            // them is discarded.
            bool numeric = *name != '\0';
            for (const char* digit = name; *digit != '\0'; ++digit) {
                numeric = numeric && *digit >= '0' && *digit <= '9';
                id = id * 10 + static_cast<uint32_t>(*digit - '0');
            }
            if (numeric && count < capacity) {
                out[count++] = id;
            }
            at += length;
        }
    }
    syscall(SYS_close, fd);
    return count;
}

}  // namespace crash
