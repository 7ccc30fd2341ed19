#pragma once
// A library loaded at run time, unloaded when its holder lets go of it.
#include <string>

namespace platform {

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
    // and no library of the same name elsewhere is picked up. False on failure.
    bool Load(const std::string& absolutePath);
    bool IsLoaded() const { return m_handle != nullptr; }

    // The address of an exported symbol, or null.
    void* Symbol(const char* name) const;

    void Unload();

private:
    void* m_handle = nullptr;
};

}  // namespace platform
