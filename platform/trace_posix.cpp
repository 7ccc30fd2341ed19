#include "platform/trace.h"

#include <unistd.h>

namespace platform {

void OutputDebugString(std::string_view text) {
    // One write per line, so lines of several threads do not interleave.
    const char* data = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0) return;
        data += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace platform
