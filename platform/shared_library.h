#pragma once
// A library loaded at run time, unloaded when its holder lets go of it.
#include <string>
#include <system_error>
#include <type_traits>

namespace platform {

// Why a library could not be loaded, beyond the errno values of the path.
enum class LibraryErrc {
    // The dynamic loader refused the file: missing, unreadable, not a library for
    // this machine, or with symbols it cannot resolve.
    LoadRefused = 1,
};

std::error_code make_error_code(LibraryErrc condition);

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Window thread. Loads the file at absolutePath, and only that file: a path that
    // is not absolute is refused, so the library search path is never consulted
    // and no library of the same name elsewhere is picked up: EINVAL then.
    std::error_code Load(const std::string& absolutePath);
    bool IsLoaded() const { return m_handle != nullptr; }

    // The address of an exported symbol, or null.
    void* Symbol(const char* name) const;

    void Unload();

private:
    void* m_handle = nullptr;
};

}  // namespace platform

template <>
struct std::is_error_code_enum<platform::LibraryErrc> : std::true_type {};
