#pragma once
// The name that makes each crash dump file unique.

// Async-signal-safe. Writes "{%08X-%04X-%04X-%04X-%06d%06d}" into `buffer` (64
// chars, terminated): seconds since 1970 (low 32 bits), process id, calling
// thread id, a random number seeded with the tick count, local yymmdd, local hhmmss.
void BuildDumpName(char* buffer);

// Async-signal-safe. Replaces the extension of `path` (from the last dot of its
// file name, or its end when there is none) with " <name> Crash.DMP", in place,
// within `capacity` chars. False, leaving `path` as it was, when that does not fit.
bool ReplaceExtensionWithDumpSuffix(char* path, unsigned capacity, const char* name);
