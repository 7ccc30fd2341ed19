#pragma once
// Running code as if the disk filled up, without touching the test process's own
// limits.
#include <cstddef>
#include <functional>
#include <string>

// Runs body in a child process whose files may grow to at most limitBytes (a write
// beyond it fails with EFBIG) and returns the text body returned there.
std::string RunWithFileSizeLimit(size_t limitBytes, const std::function<std::string()>& body);
