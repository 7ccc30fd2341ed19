#include <unistd.h>

#include <climits>

#include "platform/module_path.h"

namespace platform {

namespace {

std::string ReadExecutableLink() {
    char buffer[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0) return {};
    return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

std::string GetModuleFileName() {
    // Read once: after the updater sets its own running file aside, the kernel
    // names the process by the set-aside file, yet the program is still the one
    // installed under its own name.
    static const std::string path = ReadExecutableLink();
    return path;
}

}  // namespace platform
