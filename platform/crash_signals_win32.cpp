#include "platform/windows_api.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/crash_signals.h"
#include "platform/crash_turn.h"

namespace platform {
namespace {

std::atomic<CrashFilter> g_filter{nullptr};

// The system's handler for an exception that no handler of the faulting thread
// took: runs our filter in the thread's crash turn.
LONG WINAPI HandleUnhandledException(EXCEPTION_POINTERS* pointers) {
    if (!TakeCrashTurn(::GetCurrentThreadId())) {
        // A fault inside our own filter: end the process now.
        return EXCEPTION_EXECUTE_HANDLER;
    }
    const CrashFilter filter = g_filter.load(std::memory_order_acquire);
    if (filter != nullptr && filter(pointers) != 0) {
        // The turn stays taken: the process ends with this thread's exception,
        // and a second faulting thread waits for that.
        return EXCEPTION_EXECUTE_HANDLER;
    }
    GiveUpCrashTurn();
    return EXCEPTION_CONTINUE_SEARCH;
}

// The code that really runs when the routine at `entry` is called. kernel32's
// export may be a stub that jumps on to the implementation in another library;
// patching the stub alone would leave callers that import the implementation
// directly untouched.
unsigned char* FollowJumps(unsigned char* entry) {
    for (int hop = 0; hop < 4; ++hop) {
        unsigned char* code = entry;
        if (code[0] == 0x48 && code[1] == 0xFF && code[2] == 0x25) {
            ++code;  // jmp with a REX.W prefix, as some stubs are compiled
        }
        int32_t displacement = 0;
        if (code[0] == 0xFF && code[1] == 0x25) {
            // jmp [rip + displacement]: through a pointer that follows the instruction.
            std::memcpy(&displacement, code + 2, sizeof displacement);
            unsigned char* const* slot =
                reinterpret_cast<unsigned char* const*>(code + 6 + displacement);
            entry = *slot;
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

}  // namespace platform
