#pragma once
// Replacing a file so that readers see either the old or the whole new content,
// never a torn one, even when the machine stops halfway.
#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// Writes the new content through write (into a temporary file beside path),
// flushes it to disk and renames it over path. The temporary file is removed on
// failure. A replaced file's permission bits are kept. True on success.
bool ReplaceFileAtomically(const std::string& path, const std::function<bool(FILE*)>& write);

// Deletes a file (never a folder). False when it could not be deleted.
bool DeleteFile(const std::string& path);

// Whether anything (file, folder, link) exists at path.
bool PathExists(const std::string& path);

}  // namespace platform
