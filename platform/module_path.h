#pragma once
// Where the running program lives.
#include <string>

namespace platform {

// Full path of the running executable, as the kernel reported it on the first call.
std::string GetModuleFileName();

// The executable's folder, ending in "/".
std::string ProgramFolder();

// The executable's file name without its extension ("veltrin"): the caption of
// every message box and the user agent of every request.
std::string ApplicationName();

}  // namespace platform
