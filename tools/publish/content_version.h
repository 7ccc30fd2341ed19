#pragma once
// A file's version as the manifest states it: the MD5 digest of its content, in
// lower-case hex. Derived from the content alone, so a file that did not change
// keeps its version from one release to the next and players do not fetch it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// Reads the file as a stream; onBytes hears of every piece read.
std::string ContentVersionOf(const std::filesystem::path& path,
                             const std::function<void(uint64_t bytes)>& onBytes);
