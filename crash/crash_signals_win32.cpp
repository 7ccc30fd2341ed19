#include "platform/win32/windows_api.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crash/crash_signals.h"
#include "crash/crash_turn.h"

namespace crash {
namespace {

std::atomic<CrashFilter> g_filter{nullptr};

// The process ends with the exception's code, as the system would end it, but at
// once: the system would first unwind the faulting thread, which a stack overflow
// has left too little stack for, and run cleanup code in a process that is
// already broken.
[[noreturn]] void EndQuietly(const EXCEPTION_POINTERS* pointers) {
    ::TerminateProcess(::GetCurrentProcess(), pointers->ExceptionRecord->ExceptionCode);
    __builtin_unreachable();
}

// The system's handler for an exception that no handler of the faulting thread
// took: runs our filter in the thread's crash turn.
LONG WINAPI HandleUnhandledException(EXCEPTION_POINTERS* pointers) {
    if (!TakeCrashTurn(::GetCurrentThreadId())) {
        EndQuietly(pointers);
    }
    const CrashFilter filter = g_filter.load(std::memory_order_acquire);
    if (filter != nullptr && filter(pointers) != 0) {
        EndQuietly(pointers);
    }
    GiveUpCrashTurn();
    return EXCEPTION_CONTINUE_SEARCH;
}

// The no-ops that system routines may start with, so that they can be hot-patched.
constexpr unsigned char kLeaRspRsp[] = {0x48, 0x8D, 0xA4, 0x24, 0x00, 0x00, 0x00, 0x00};
constexpr unsigned char kTwoByteNop[] = {0x66, 0x90};

template <std::size_t size>
bool StartsWith(const unsigned char* code, const unsigned char (&bytes)[size]) {
    return std::memcmp(code, bytes, size) == 0;
}

// The code that really runs when the routine at `entry` is called. kernel32's
// export may be a stub that jumps on to the implementation in another library
// (kernelbase); patching the stub alone would leave the callers that import the
// implementation directly untouched.
unsigned char* FollowJumps(unsigned char* entry) {
    for (int hop = 0; hop < 4; ++hop) {
        unsigned char* code = entry;
        if (StartsWith(code, kLeaRspRsp)) {
            code += sizeof kLeaRspRsp;
        } else if (StartsWith(code, kTwoByteNop)) {
            code += sizeof kTwoByteNop;
        }
        if (code[0] == 0x48 && code[1] == 0xFF && code[2] == 0x25) {
            ++code;  // the same jump with a REX.W prefix, as some stubs have it
        }
        int32_t displacement = 0;
        if (code[0] == 0xFF && code[1] == 0x25) {
            // jmp [rip + displacement]: through a pointer beside the stub.
            std::memcpy(&displacement, code + 2, sizeof displacement);
            entry = *reinterpret_cast<unsigned char* const*>(code + 6 + displacement);
        } else if (code[0] == 0xE9) {
            // jmp rip + displacement.
            std::memcpy(&displacement, code + 1, sizeof displacement);
            entry = code + 5 + displacement;
        } else {
            return entry;
        }
    }
    return entry;
}

// Makes the routine return 0 at once, whatever its argument: xor eax, eax; ret.
// Its only argument travels in a register on x64, so there is no stack to clean.
void MakeRoutineReturnNull(unsigned char* routine) {
    static const unsigned char kReturnNull[] = {0x33, 0xC0, 0xC3};
    DWORD oldProtection = 0;
    if (!::VirtualProtect(routine, sizeof kReturnNull, PAGE_EXECUTE_READWRITE, &oldProtection)) {
        return;
    }
    ::WriteProcessMemory(::GetCurrentProcess(), routine, kReturnNull, sizeof kReturnNull, nullptr);
    ::VirtualProtect(routine, sizeof kReturnNull, oldProtection, &oldProtection);
    ::FlushInstructionCache(::GetCurrentProcess(), routine, sizeof kReturnNull);
}

}  // namespace

CrashFilter SetUnhandledExceptionFilter(CrashFilter filter) {
    ::SetUnhandledExceptionFilter(HandleUnhandledException);
    return g_filter.exchange(filter, std::memory_order_acq_rel);
}

bool IsDebuggerPresent() { return ::IsDebuggerPresent() != FALSE; }

void LockUnhandledExceptionFilter() {
    // Ours goes back in first: code that replaced it since start-up must not be
    // the filter the lock keeps.
    ::SetUnhandledExceptionFilter(HandleUnhandledException);
    HMODULE kernel32 = ::LoadLibraryW(L"kernel32.dll");
    if (kernel32 == nullptr) {
        return;
    }
    auto* routine =
        reinterpret_cast<unsigned char*>(::GetProcAddress(kernel32, "SetUnhandledExceptionFilter"));
    if (routine != nullptr) {
        MakeRoutineReturnNull(FollowJumps(routine));
    }
}

}  // namespace crash
