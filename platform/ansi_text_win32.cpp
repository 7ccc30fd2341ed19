#include "platform/ansi_text.h"
#include "platform/win32/windows_api.h"

namespace platform {

std::string ToThreadAnsiCodePage(const char16_t* text) {
    const auto* wide = reinterpret_cast<const wchar_t*>(text);
    // The length counts the terminator, which the result leaves out.
    const int length =
        ::WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string bytes(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_THREAD_ACP, 0, wide, -1, bytes.data(), length, nullptr, nullptr);
    bytes.resize(static_cast<size_t>(length) - 1);
    return bytes;
}

}  // namespace platform
