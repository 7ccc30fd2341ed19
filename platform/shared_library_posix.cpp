#include <dlfcn.h>

#include <utility>

#include "platform/shared_library.h"

namespace platform {

SharedLibrary::~SharedLibrary() { Unload(); }

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        Unload();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

bool SharedLibrary::Load(const std::string& absolutePath) {
    Unload();
    if (absolutePath.empty() || absolutePath.front() != '/') return false;
    // RTLD_LOCAL keeps the library's symbols from resolving anyone else's.
    m_handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    return m_handle != nullptr;
}

void* SharedLibrary::Symbol(const char* name) const {
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

void SharedLibrary::Unload() {
    if (m_handle) dlclose(std::exchange(m_handle, nullptr));
}

}  // namespace platform
