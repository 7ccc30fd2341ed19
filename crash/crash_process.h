#pragma once
// What the crash handler needs to know about the process and the clock, in a
// form that is safe inside a crash: no locks, no allocation.
#include <cstdint>

namespace crash {

uint32_t GetCurrentProcessId();
// The system's id of the calling thread.
uint32_t GetCurrentThreadId();

struct LocalTime {
    int year;   // e.g. 2024
    int month;  // 1 to 12
    int day;
    int hour;
    int minute;
    int second;
};

uint64_t SecondsSince1970();
LocalTime GetLocalTime();
// Seeds the C library's random generator (a private copy of it where the shared
// one takes a lock) with `seed` and draws one number from 0 to 32767.
int SeededRandom(uint32_t seed);

// Lets other threads run for about a millisecond.
void PauseBriefly();

}  // namespace crash
