#include "platform/win32/windows_api.h"
// windows.h first: the shell's header needs its types.
#include <shellapi.h>

#include "platform/process_start.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_text.h"

namespace platform {

// The shell's "open", as a player's double click starts a program: a path
// without its extension finds the program as the shell finds it (the updater's
// own restart names it so), and a program that needs more rights than ours is
// refused with ERROR_ELEVATION_REQUIRED. The shell hands the parameter on after
// the quoted path and one blank.
ErrorOr<pid_t> StartProgram(const std::string& path, const std::string& parameter) {
    const std::wstring program = Widen(path);
    const std::wstring parameters = Widen(parameter);
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    execute.lpVerb = L"open";
    execute.lpFile = program.c_str();
    execute.lpParameters = parameters.c_str();
    execute.nShow = SW_SHOW;
    if (!::ShellExecuteExW(&execute)) return LastWin32Error();
    if (execute.hProcess == nullptr) return Win32Error(ERROR_FILE_NOT_FOUND);
    const DWORD processId = ::GetProcessId(execute.hProcess);
    ::CloseHandle(execute.hProcess);
    return static_cast<pid_t>(processId);
}

}  // namespace platform
