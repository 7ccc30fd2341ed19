/*
 * Cuts the module's path at its last slash; without one, npos + 1 wraps to 0 and the folder is
 * empty.
 */
#include "platform/module_path.h"

#include <string>

namespace platform {

std::string ProgramFolder() {
    std::string path = GetModuleFileName();
    return path.substr(0, path.rfind('/') + 1);
}

std::string ApplicationName() {
    std::string path = GetModuleFileName();
    std::string name = path.substr(path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    // Only the last extension goes: "a.b.exe" gives "a.b", while ".tool" stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace platform
