#pragma once
// A log file that several processes append to, turned over at a size. Every
// append takes a lock on the file that every appender through this call takes,
// so that the text of two processes (or threads) appending at once never mixes
// and two of them never turn the file over at once.
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// Any thread; blocks while another appender holds the lock (one write's time)
// and until the file system has answered. Appends text to the file at path in
// one write, creating the file when missing. When text would take a file that
// holds anything past limit bytes, that file first becomes path + ".1"
// (replacing the one before) and text starts a new file at path: the two never
// hold more than twice the limit between them. When the file cannot be turned
// over (on Windows, while a reader holds it without letting it be renamed),
// text is not written and the failure returned.
std::error_code AppendToRotatingLog(const std::string& path, std::string_view text, uint64_t limit);

}  // namespace platform
