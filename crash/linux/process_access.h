#pragma once
// Linux only: what the hand-written minidump needs from the system, in
// async-signal-safe form: the dump file, the process's /proc files and facts
// gathered beforehand that cannot be had safely inside a signal handler.
#include <cstddef>
#include <cstdint>

#include "crash/crash_process.h"

namespace crash {

// Any thread, before any fault; does not block. Opens /proc/self and records the
// time zone offset (which GetLocalTime uses), the processor count and the
// kernel's description. Calling it again refreshes the time zone offset.
void PrepareCrashProcessAccess();

uint32_t ProcessorCount();
// "Linux <release> <version> <machine>".
const char* KernelDescription();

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

}  // namespace crash
