#pragma once
// When a file is served compressed.
#include <optional>
#include <string_view>

enum class CompressionMode {
    Auto,  // when the payload is smaller by a margin
    Always,
    Never,  // except for empty files, which the updater cannot fetch as they are
};

// "auto", "always" or "never"; nothing for any other text.
std::optional<CompressionMode> CompressionModeNamed(std::string_view name);
