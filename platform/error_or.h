#pragma once
// How every call of this layer reports failure. A call that produces nothing
// returns a std::error_code, empty on success; a call that produces a value
// returns an ErrorOr of it, holding either the value or a non-empty
// std::error_code. System failures keep their errno value in the generic
// category, so callers compare them with std::errc and show them with
// message(); failures of libraries that have no errno (libcurl, the dynamic
// loader) get small categories of their own. One type lets a caller pass any
// failure on unchanged, and unlike an exception it shows in the signature and
// cannot escape a worker thread; unlike a bool it keeps the reason.
//
// Header only; no call blocks. An ErrorOr is used by one thread at a time.
#include <cassert>
#include <cerrno>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// The errno value of a failed system call as an error. A call that failed
// without setting errno still failed: it reads as an input/output error rather
// than as success.
inline std::error_code ErrnoError(int value) {
    return {value != 0 ? value : EIO, std::generic_category()};
}

// The same for the errno value the last failed call left.
inline std::error_code LastErrnoError() { return ErrnoError(errno); }

template <class T>
class ErrorOr {
    static_assert(!std::is_same_v<T, std::error_code>, "an error is not a value");

public:
    ErrorOr(T value) : m_content(std::in_place_index<0>, std::move(value)) {}

    template <class Error>
    requires std::is_error_code_enum_v<Error> || std::is_error_condition_enum_v<Error> ErrorOr(
        Error error)
        : ErrorOr(std::error_code(make_error_code(error))) {}

    ErrorOr(std::error_code error) : m_content(std::in_place_index<1>, error) {
        assert(error && "an ErrorOr holds a value or a real error");
    }

    explicit operator bool() const { return m_content.index() == 0; }

    // Only when it holds a value.
    T& operator*() { return *operator->(); }
    const T& operator*() const { return *operator->(); }
    T* operator->() {
        assert(*this && "no value to use");
        return std::get_if<0>(&m_content);
    }
    const T* operator->() const {
        assert(*this && "no value to use");
        return std::get_if<0>(&m_content);
    }

    // Empty when it holds a value.
    std::error_code error() const {
        const std::error_code* error = std::get_if<1>(&m_content);
        return error ? *error : std::error_code();
    }

private:
    std::variant<T, std::error_code> m_content;
};

}  // namespace platform
