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

std::string ProgramFolder() {
    std::string path = GetModuleFileName();
    return path.substr(0, path.rfind('/') + 1);
}

std::string ApplicationName() {
    std::string path = GetModuleFileName();
    std::string name = path.substr(path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace platform
