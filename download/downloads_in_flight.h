#pragma once
// How many downloads an update keeps going at once. On a link of 20-100 ms round
// trip a run that fetches one file after another pays a round trip per file;
// a few at once hide it, as package managers do with 3 to 10. Each needs a
// worker and a connection of its own.
#include <cstddef>

inline constexpr size_t kDownloadsInFlight = 6;
