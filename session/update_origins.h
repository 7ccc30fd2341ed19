#pragma once
// The update server's origins. VELTRIN_UPDATE_SERVER (the variable when set,
// else the build's setting) lists them separated by blanks, in the order a run
// tries them: mirrors, or a CDN with the origin behind it as a fallback.
#include <string>
#include <string_view>
#include <vector>

// The origins text names, in order, each without a trailing "/". When the first
// is https://, a later one that is not is left out: a player who can be made to
// miss the first must not fall back to a connection anyone may read and change.
// Empty when text names none.
std::vector<std::string> ParseOriginList(std::string_view text);

// The run's origins: VELTRIN_UPDATE_SERVER's, else the build's; never empty.
std::vector<std::string> UpdateServerOrigins();

// The manifest's and the files' locations at one origin.
std::string ManifestUrlAt(const std::string& origin);
std::string FileBaseUrlAt(const std::string& origin);
