#pragma once
// What the crash handler needs from the system, in async-signal-safe form: facts
// about the process, the clock, the dump file and the process's /proc files.
// PrepareCrashProcessAccess gathers beforehand what cannot be had safely inside a
// signal handler.
#include <cstddef>
#include <cstdint>

namespace platform {

// Any thread, before any fault; does not block. Opens /proc/self and records the
// time zone offset, the processor count and the kernel's description. Calling it
// again refreshes the time zone offset.
void PrepareCrashProcessAccess();

uint32_t GetCurrentProcessId();
// The kernel's id of the calling thread.
uint32_t GetCurrentThreadId();
uint32_t ProcessorCount();
// "Linux <release> <version> <machine>".
const char* KernelDescription();

struct LocalTime {
    int year;   // e.g. 2024
    int month;  // 1 to 12
    int day;
    int hour;
    int minute;
    int second;
};

uint64_t SecondsSince1970();
// The wall clock in the time zone offset recorded by the last preparation.
LocalTime GetLocalTime();
// Seeds a private copy of the C library's random generator with `seed` and draws
// one number from 0 to 32767.
int SeededRandom(uint32_t seed);

// Creates `path` for writing (an existing file is replaced). -1 on failure.
int CreateDumpFile(const char* path);
// Writes all of `size` bytes at `offset`; the kernel reads the memory, so a page
// that went unreadable makes it fail instead of faulting.
bool WriteToFileAt(int fd, uint64_t offset, const void* data, std::size_t size);
// Pushes the data to the disk, then closes.
void SyncAndCloseFile(int fd);

// Reads up to `capacity` bytes of /proc/self/<name>. Returns the bytes read.
std::size_t ReadProcSelfFile(const char* name, char* buffer, std::size_t capacity);

// The kernel's ids of the process's threads, up to `capacity` of them.
std::size_t ListThreadIds(uint32_t* out, std::size_t capacity);

}  // namespace platform
