#include "platform/message_box.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"

namespace platform {

// Owned by the window in front, so that it stays above it while it waits.
void ShowSystemMessageBox(const std::string& caption, const std::string& text) {
    ::MessageBoxW(::GetActiveWindow(), Widen(text).c_str(), Widen(caption).c_str(),
                  MB_OK | MB_SETFOREGROUND);
}

}  // namespace platform
