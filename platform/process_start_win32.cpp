#include "platform/windows_api.h"

#include "platform/process_start.h"
#include "platform/win32_error.h"
#include "platform/win32_text.h"

namespace platform {

ErrorOr<pid_t> StartProgram(const std::string& path, const std::string& parameter) {
    // The program is named exactly (no search); its command line is its quoted
    // path and the parameter as it stands, as the shell's "open" hands it over.
    const std::wstring program = Widen(path);
    std::wstring commandLine = L"\"" + program + L"\" " + Widen(parameter);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // No handle of ours is inherited: a file or socket held open by the program
    // would outlive us. A process group of its own keeps our console's Ctrl+C
    // away from it.
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                          &startup, &started))
        return LastWin32Error();
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return static_cast<pid_t>(started.dwProcessId);
}

}  // namespace platform
