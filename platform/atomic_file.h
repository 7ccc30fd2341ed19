#pragma once
// Replacing a file so that readers see either the old or the whole new content,
// never a torn one, even when the machine stops halfway.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Writes the new content through write (into a temporary file beside path),
// flushes it to disk and renames it over path. The temporary file is removed on
// failure. The file gets mode when given, else keeps the replaced file's
// permission bits (0644 for a new one). True on success.
bool ReplaceFileAtomically(const std::string& path, const std::function<bool(FILE*)>& write,
                           std::optional<unsigned> mode = std::nullopt);

}  // namespace platform
