#pragma once
// UTF-8 validity, as the manifest's XML needs it.
#include <string_view>

// Whether text is well-formed UTF-8: shortest forms only, no surrogates, nothing
// above U+10FFFF.
bool IsValidUtf8(std::string_view text);
