#pragma once
// URLs are requested as the manifest spells them: spaces, non-ASCII letters and
// backslashes included. Only on the wire are the bytes that HTTP cannot carry in a
// request line escaped, so that any standard server finds the resource by its name.
#include <string>

// Percent-escapes control bytes, space, bytes >= 0x80, '\\', '"', '<', '>', '^', '`',
// '{', '|', '}', '#', and every '%' that does not already start a %XX escape. Every
// other byte, the URL's structure included, stays as it is.
std::string EscapeUrlForWire(const std::string& url);
