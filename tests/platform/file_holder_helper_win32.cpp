// Test helper: keeps a file in use the way another program would, until its
// standard input closes.
//   file_holder_helper open <path>   holds the file open for reading
//   file_holder_helper map <path>    holds it open and mapped, as the loader
//                                    does with a library
// Prints "ready" once the file is held.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    // Held as the loader holds a library it runs: others may read and rename the
    // file, but neither write nor delete it.
    HANDLE file = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    if (std::wcscmp(argv[1], L"map") == 0) {
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (!mapping || !MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) return 5;
    } else if (std::wcscmp(argv[1], L"open") != 0) {
        return 2;
    }
    std::puts("ready");
    std::fflush(stdout);
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    return 0;
}
