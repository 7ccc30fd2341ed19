#pragma once
// Settings files in the INI format, shared with another program that owns them.
// Section and key names match without regard to ASCII case, as the Windows
// profile API matches them. Lines whose first non-blank character is ';' or '#'
// are comments. Blanks around names and values do not count.
#include <string>
#include <system_error>

namespace platform {

// Window thread; reads the file. The value of key in section as an integer:
// defaultValue when the file, the section or the key is missing or the value is
// empty. Otherwise, like the profile API: an optional sign and the leading
// decimal digits, wrapping at 32 bits; a value that does not start with a digit
// reads as 0, not as the default.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path);

// Window thread; rewrites the file. Sets key in section to value and leaves
// every other byte of the file as it was: other sections and keys, comments,
// blank lines, the byte-order mark and the line endings. A key that is missing is
// added after the last key of its section, a missing section at the end of the
// file, both in the file's line-ending style (CRLF for a new file, as the profile
// API writes). A missing file is created. The new content replaces the file in
// one rename, so a reader sees either the old file or the new one, never a torn
// one; the file's permission bits are kept. The error of reading or writing the
// file when it cannot be rewritten; it is then left as it was.
std::error_code WritePrivateProfileString(const std::string& section, const std::string& key,
                                          const std::string& value, const std::string& path);

}  // namespace platform
