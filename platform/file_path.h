#pragma once
// The program's paths are UTF-8 text; the standard library's file calls take
// them as paths of the system's own encoding (UTF-16 on Windows). Header only,
// non-blocking.
#include <filesystem>
#include <string>

namespace platform {

inline std::filesystem::path PathFromUtf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace platform
