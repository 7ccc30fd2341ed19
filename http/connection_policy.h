#pragma once
// How the transfers of one transfer loop use their connections, and how much of
// a body each may hold for its reader. Any thread; plain data.
#include <cstddef>

namespace http {

struct ConnectionPolicy {
    // True: HTTP/2 is offered by ALPN and the transfers to one origin share one
    // connection as its streams. False: HTTP/1.1, one transfer per connection.
    bool multiplex = false;
    // Connections the loop opens to one origin at most; a transfer beyond them
    // waits in libcurl for one to be free.
    long connectionsPerOrigin = 1;
    // Streams of one connection at most (and at most what the server allows);
    // a transfer beyond them waits in libcurl for a stream to end.
    long streamsPerConnection = 1;
    // Body bytes a transfer holds for its reader before it pauses.
    size_t bodyBuffer = 0;
    // What libcurl reads from a connection at once for a transfer.
    long receiveChunk = 0;
};

}  // namespace http
