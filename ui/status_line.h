#pragma once
// The status line under the window's picture: what is being downloaded.
#include <cstddef>
#include <cstdint>
#include <string>

// The longest status line in UTF-16 units; longer texts are cut there.
inline constexpr size_t kStatusLineMaxUnits = 127;

// "剩余%d个文件/正在下载:%s" while files are pending (the count is pending minus
// done, as a signed number), otherwise "正在下载更新脚本文件".
std::string FormatStatusLine(size_t pendingFiles, uint32_t filesDone,
                             const std::string& currentFileName);
