#include <climits>
#include <cwchar>

#include "platform/ansi_text.h"

namespace platform {
namespace {

// The locale's multibyte form of one unit; '?' when the locale's encoding has no
// form for it. Surrogate halves are converted on their own, as they stand.
std::string Narrow(char16_t unit, std::mbstate_t& state) {
    char bytes[MB_LEN_MAX];
    const size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(unit), &state);
    if (length == static_cast<size_t>(-1)) {
        state = std::mbstate_t{};
        return "?";
    }
    return std::string(bytes, length);
}

}  // namespace

std::string ToThreadAnsiCodePage(const char16_t* text) {
    std::string bytes;
    std::mbstate_t state{};
    for (; *text; ++text) bytes += Narrow(*text, state);
    return bytes;
}

}  // namespace platform
