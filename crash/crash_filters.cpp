#include "crash/crash_filters.h"

#include <cstring>

#include "crash/dump_name.h"
#include "crash/minidump_writer.h"

char g_dumpPath[260] = "veltrin.exe";

int BasicCrashFilter(crash::ExceptionPointers* exceptionPointers) {
    char name[64];
    memset(name, 0, sizeof name);
    BuildDumpName(name);
    WriteCrashDump(exceptionPointers, name);
    return 1;
}

int DebuggerAwareCrashFilter(crash::ExceptionPointers* exceptionPointers) {
    if (crash::IsDebuggerPresent()) {
        return 0;
    }
    return BasicCrashFilter(exceptionPointers);
}

void LockCrashFilter() { crash::LockUnhandledExceptionFilter(); }

int WriteCrashDump(crash::ExceptionPointers* exceptionPointers, const char* name) {
    // A path that no longer has room for another suffix gets no dump rather than
    // a write past the end of the buffer.
    if (!ReplaceExtensionWithDumpSuffix(g_dumpPath, sizeof g_dumpPath, name)) {
        return 0;
    }
    WriteMinidumpFile(g_dumpPath, exceptionPointers);
    return 0;
}
