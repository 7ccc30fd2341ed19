#include "platform/win32/windows_api.h"
// dbghelp.h needs the types of windows.h first.
#include <dbghelp.h>

#include "crash/minidump_writer.h"

namespace {

struct DumpOrder {
    const char* path;
    EXCEPTION_POINTERS* exception;
    DWORD faultingThread;
    bool written;
};

// Static rather than on the faulting thread's stack, which may be all but used
// up; one caller at a time uses it.
DumpOrder g_order;
wchar_t g_widePath[MAX_PATH];

// Runs on a thread of its own: the faulting thread may have no stack left (a
// stack overflow leaves it a page or so), and the dump writer needs plenty.
DWORD WINAPI WriteDumpOnOwnStack(void* parameter) {
    auto* order = static_cast<DumpOrder*>(parameter);
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, order->path, -1, g_widePath,
                              MAX_PATH) == 0) {
        return 0;
    }
    HANDLE file = ::CreateFileW(g_widePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    MINIDUMP_EXCEPTION_INFORMATION exception{order->faultingThread, order->exception, FALSE};
    order->written =
        ::MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file, MiniDumpNormal,
                            order->exception != nullptr ? &exception : nullptr, nullptr,
                            nullptr) != FALSE;
    ::CloseHandle(file);
    return 0;
}

}  // namespace

bool WriteMinidumpFile(const char* path, const crash::ExceptionPointers* exception) {
    g_order = {path, const_cast<EXCEPTION_POINTERS*>(exception), ::GetCurrentThreadId(), false};
    HANDLE writer = ::CreateThread(nullptr, 0, WriteDumpOnOwnStack, &g_order, 0, nullptr);
    if (writer == nullptr) {
        return false;
    }
    ::WaitForSingleObject(writer, INFINITE);
    ::CloseHandle(writer);
    return g_order.written;
}
