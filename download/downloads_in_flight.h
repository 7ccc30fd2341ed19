#pragma once
// How many downloads an update keeps going at once. On a link of 20-100 ms round
// trip a run that fetches one file after another pays a round trip per file;
// many at once hide it. Over HTTP/1.1 each needs a connection of its own, and a
// few are enough, as package managers keep 3 to 10; over HTTP/2 they are the
// streams of one connection, and a server takes many. Each needs a worker.
#include <cstddef>

#include "http/connection_limits.h"

// Over HTTP/1.1, and before the server has answered.
inline constexpr size_t kDownloadsInFlight = http::kConnectionsPerOrigin;
// Over HTTP/2: the most the engine ever runs at once.
inline constexpr size_t kMostDownloadsInFlight = http::kStreamsPerConnection;
