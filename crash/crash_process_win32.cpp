#include "platform/win32/windows_api.h"

#include <cstdlib>
#include <ctime>

#include "crash/crash_process.h"

namespace crash {

uint32_t GetCurrentProcessId() { return ::GetCurrentProcessId(); }

uint32_t GetCurrentThreadId() { return ::GetCurrentThreadId(); }

uint64_t SecondsSince1970() { return static_cast<uint64_t>(std::time(nullptr)); }

LocalTime GetLocalTime() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

// The C run-time library keeps the generator's state per thread, so seeding it
// here disturbs no other thread and takes no lock.
int SeededRandom(uint32_t seed) {
    std::srand(seed);
    return std::rand() & 0x7FFF;
}

void PauseBriefly() { ::Sleep(1); }

}  // namespace crash
