#include "platform/win32/windows_api.h"

#include <algorithm>
#include <string>

#include "platform/module_path.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

std::string ReadModuleFileName() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // The program's paths use '/', which every W call takes as a separator too.
    std::string path = Narrow(buffer);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

std::string GetModuleFileName() {
    // Read once: after the updater sets its own running file aside, the system
    // names the process by the set-aside file, yet the program is still the one
    // installed under its own name.
    static const std::string path = ReadModuleFileName();
    return path;
}

}  // namespace platform
