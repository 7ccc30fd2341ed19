#pragma once
// Reading a release file in pieces, so that no file is ever held whole.
#include <cstddef>
#include <filesystem>
#include <functional>

// Hands the file's content to consume piece by piece, until the end or until
// consume returns false. Throws std::runtime_error when the file cannot be read.
// Returns the number of bytes handed over.
uint64_t ReadInChunks(const std::filesystem::path& path,
                      const std::function<bool(const char* data, size_t length)>& consume);
