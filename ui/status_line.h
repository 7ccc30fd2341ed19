#pragma once
// The status line under the window's picture: what is being downloaded.
#include <cstddef>
#include <cstdint>
#include <string>

// The longest status line in UTF-16 units; longer texts are cut there.
inline constexpr size_t kStatusLineMaxUnits = 127;

// While files are pending, how many are left (pending minus done, never below
// none) and the current file's name; otherwise that the manifest is fetched.
std::string FormatStatusLine(size_t pendingFiles, uint32_t filesDone,
                             const std::string& currentFileName);
