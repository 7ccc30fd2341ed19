// Stand-in for the lobby on Windows: writes the parameter it was started with
// into "lobby-arguments" beside itself, whole or not at all.
#include <windows.h>

#include <algorithm>
#include <string>

int wmain() {
    // The parameter is what follows the quoted program path and its one blank.
    const std::wstring commandLine = GetCommandLineW();
    const size_t pathEnd = commandLine.find(L'"', 1);
    const std::wstring parameter =
        pathEnd == std::wstring::npos ? L"" : commandLine.substr(std::min(pathEnd + 2, commandLine.size()));
    const int length = WideCharToMultiByte(CP_UTF8, 0, parameter.data(),
                                           static_cast<int>(parameter.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, parameter.data(), static_cast<int>(parameter.size()),
                        bytes.data(), length, nullptr, nullptr);

    wchar_t self[MAX_PATH];
    const DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, selfLength);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    const std::wstring part = folder + L"lobby-arguments.part";
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(part.c_str(), (folder + L"lobby-arguments").c_str(), MOVEFILE_REPLACE_EXISTING)
               ? 0
               : 1;
}
