#pragma once
// Replacing a file so that readers see either the old or the whole new content,
// never a torn one, even when the machine stops halfway.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

// Caller's thread; blocks until the new content is on disk. Writes the new
// content through write (into a temporary file beside path, named path +
// ".XXXXXX.del"), which returns the error that stopped it, flushes it to disk,
// renames it over path and flushes the folder. The temporary file is removed on
// failure, and path is then left as it was. The file gets mode when given, else
// keeps the replaced file's permission bits (0644 for a new one).
std::error_code ReplaceFileAtomically(const std::string& path,
                                      const std::function<std::error_code(FILE*)>& write,
                                      std::optional<unsigned> mode = std::nullopt);

}  // namespace platform
