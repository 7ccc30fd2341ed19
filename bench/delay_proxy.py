#!/usr/bin/env python3
"""A TCP proxy that makes a loopback server look as far away as a player's link.

This kernel has no netem, so the link is simulated here, in user space: every
chunk read from one side is released to the other half a round trip after it
arrived, in each direction; the first bytes of a connection are held a whole round
trip more, as the handshake would hold them; and one token bucket, shared by every
connection and both directions, holds the rate. Each direction keeps at most a few
bandwidth-delay products queued, so a fast sender is held back by the kernel's own
flow control, as on a real link, and memory stays flat.

    delay_proxy.py --to 127.0.0.1:8080 --rtt-ms 50 --rate-mbit 200 [--port 0]

Prints the port it listens on (on 127.0.0.1) as its first line, then serves until
it is terminated.
"""

import argparse
import asyncio
import sys
import time

CHUNK = 64 * 1024


class TokenBucket:
    """The link's rate, shared: a chunk goes out once the bucket holds its size."""

    def __init__(self, bytes_per_second):
        self.rate = bytes_per_second
        # A burst of a few milliseconds of the rate, and at least one chunk.
        self.capacity = max(CHUNK, bytes_per_second // 200)
        self.tokens = self.capacity
        self.updated = time.monotonic()
        self.lock = asyncio.Lock()

    async def take(self, count):
        async with self.lock:
            while True:
                now = time.monotonic()
                self.tokens = min(self.capacity, self.tokens + (now - self.updated) * self.rate)
                self.updated = now
                if self.tokens >= count:
                    self.tokens -= count
                    return
                await asyncio.sleep((count - self.tokens) / self.rate)


async def carry(reader, writer, one_way, first_hold, bucket, queued_chunks):
    """One direction of one connection: read, hold, release at the rate."""
    queue = asyncio.Queue(maxsize=queued_chunks)

    async def receive():
        hold = first_hold
        try:
            while True:
                data = await reader.read(CHUNK)
                if not data:
                    break
                await queue.put((time.monotonic() + one_way + hold, data))
                hold = 0
        except (ConnectionError, OSError):
            pass
        await queue.put(None)

    receiving = asyncio.ensure_future(receive())
    try:
        while True:
            item = await queue.get()
            if item is None:
                break
            due, data = item
            delay = due - time.monotonic()
            if delay > 0:
                await asyncio.sleep(delay)
            await bucket.take(len(data))
            writer.write(data)
            await writer.drain()
        if writer.can_write_eof():
            writer.write_eof()
    except (ConnectionError, OSError):
        receiving.cancel()
        writer.close()


async def serve(args):
    host, port = args.to.rsplit(":", 1)
    one_way = args.rtt_ms / 2000.0
    rate = int(args.rate_mbit * 1e6 / 8)
    bucket = TokenBucket(rate)
    # A few bandwidth-delay products in flight per direction, in chunks.
    queued_chunks = max(8, int(4 * rate * args.rtt_ms / 1000.0) // CHUNK)

    async def connection(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection(host, int(port))
        except OSError:
            client_writer.close()
            return
        # The handshake: the request's first bytes wait a round trip more.
        upstream = carry(client_reader, server_writer, one_way, 2 * one_way, bucket,
                         queued_chunks)
        downstream = carry(server_reader, client_writer, one_way, 0, bucket, queued_chunks)
        await asyncio.gather(upstream, downstream, return_exceptions=True)
        for writer in (server_writer, client_writer):
            writer.close()

    server = await asyncio.start_server(connection, "127.0.0.1", args.port,
                                        reuse_address=True)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--to", required=True, help="the server, host:port")
    parser.add_argument("--rtt-ms", type=float, required=True)
    parser.add_argument("--rate-mbit", type=float, required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    try:
        asyncio.run(serve(args))
    except KeyboardInterrupt:
        sys.exit(0)


if __name__ == "__main__":
    main()
