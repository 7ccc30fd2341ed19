#pragma once
// The name endings that carry meaning between the updater, its server and its
// own later runs.
#include <string_view>

// A payload the server stores compressed; installed under the name without it.
inline constexpr std::string_view kCompressedSuffix = ".zlib";
// A replaced file set aside while in use; a later start deletes it.
inline constexpr std::string_view kSetAsideSuffix = ".del";
