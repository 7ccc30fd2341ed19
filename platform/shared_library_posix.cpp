/*
 * Runs a library's load, lookup and unload on dlopen, dlsym and dlclose. Load lets go of the held
 * library before checking the path, so a refused path or failed dlopen leaves the holder empty.
 */
#include <dlfcn.h>

#include <string>
#include <utility>

#include "platform/shared_library.h"

namespace platform {

std::error_code SharedLibrary::Load(const std::string& absolutePath) {
    Unload();
    if (absolutePath.empty() || absolutePath.front() != '/')
        return std::make_error_code(std::errc::invalid_argument);
    // RTLD_LOCAL keeps the library's symbols from resolving anyone else's.
    m_handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) return LibraryErrc::LoadRefused;
    return {};
}

void* SharedLibrary::Symbol(const char* name) const {
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

void SharedLibrary::Unload() {
    // m_handle is cleared as the handle is closed, so a second Unload, or the destructor's, does
    // nothing.
    if (m_handle) dlclose(std::exchange(m_handle, nullptr));
}

}  // namespace platform
