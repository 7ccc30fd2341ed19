#include "platform/shared_library.h"

#include <string>
#include <utility>

namespace platform {
namespace {

// The system's loader explains its refusals only in its own terms, which are not
// kept: the holder needs to know that loading failed, not why.
class LibraryErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "library"; }
    std::string message(int condition) const override {
        return static_cast<LibraryErrc>(condition) == LibraryErrc::LoadRefused
                   ? "the dynamic loader refused the library"
                   : "unknown library error " + std::to_string(condition);
    }
};

}  // namespace

std::error_code make_error_code(LibraryErrc condition) {
    static const LibraryErrorCategory category;
    return {static_cast<int>(condition), category};
}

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

}  // namespace platform
