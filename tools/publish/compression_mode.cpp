/*
 * Maps a mode's exact lower-case spelling to its value; "Auto" matches none of them.
 */
#include "tools/publish/compression_mode.h"

std::optional<CompressionMode> CompressionModeNamed(std::string_view name) {
    if (name == "auto") return CompressionMode::Auto;
    if (name == "always") return CompressionMode::Always;
    if (name == "never") return CompressionMode::Never;
    return std::nullopt;
}
