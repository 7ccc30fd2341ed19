#include "platform/win32/windows_api.h"

#include <utility>

#include "platform/shared_library.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

// "C:/..." or "C:\...", or a UNC path "\\server\...".
bool IsAbsolute(const std::string& path) {
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (path.size() >= 3 && path[1] == ':' && separator(path[2])) return true;
    return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

}  // namespace

std::error_code SharedLibrary::Load(const std::string& absolutePath) {
    Unload();
    if (!IsAbsolute(absolutePath)) return std::make_error_code(std::errc::invalid_argument);
    // The library's own folder is searched for what it depends on, never the
    // current folder first.
    m_handle =
        ::LoadLibraryExW(Widen(absolutePath).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_handle) return LibraryErrc::LoadRefused;
    return {};
}

void* SharedLibrary::Symbol(const char* name) const {
    if (!m_handle) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

void SharedLibrary::Unload() {
    if (m_handle) ::FreeLibrary(static_cast<HMODULE>(std::exchange(m_handle, nullptr)));
}

}  // namespace platform
