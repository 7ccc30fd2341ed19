#pragma once
// How many transfers to one origin go at once, over either protocol.
#include <cstddef>

namespace http {

// Connections to one origin over HTTP/1.1, each carrying one transfer at a
// time: a few hide the round trip of each request, as package managers and
// browsers keep them.
inline constexpr size_t kConnectionsPerOrigin = 6;
// Streams of one HTTP/2 connection. A player's link of 200 Mbit/s and 50 ms
// round trip holds about 1.2 MB in flight: this many files of a release's
// median size (16 KiB) keep it full, where six leave it mostly idle. Servers
// allow 100 to 256 (nginx 128), fewer when they say so, and each stream holds
// a body buffer of its own, so more would cost memory for nothing.
inline constexpr size_t kStreamsPerConnection = 64;

}  // namespace http
