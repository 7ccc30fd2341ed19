#!/usr/bin/env python3
"""Writes the seeds too large to keep in the repository: documents and answers of
a megabyte or of 100 000 levels, which parsers meet from hostile or broken
servers. Usage: make_large_seeds.py OUTPUT_FOLDER; one subfolder per target."""
import hashlib
import os
import struct
import sys
import zlib

DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>\n'
MEGABYTE = 1 << 20
DEEP = 100000


def manifest_seeds():
    item = '<item name="a.dat" size="1" version="1"/>'
    return {
        'nested-100000': '<n>' * DEEP + '</n>' * DEEP,
        'nested-100000-behind-instruction': DECLARATION + '<root><?pi >' + '<n>' * DEEP + '?></root>',
        'nested-100000-after-end-tags': '</n>' * DEEP + '<n>' * DEEP,
        'attribute-of-a-megabyte': DECLARATION + '<root name="' + 'x' * MEGABYTE + '">' + item + '</root>',
        'name-of-a-megabyte': DECLARATION + '<root><item name="' + 'a/' * (MEGABYTE // 2) +
                              'z" version="1"/></root>',
        'items-100000': DECLARATION + '<root>' + ''.join(
            '<item name="f%d.dat" size="%d" version="1"/>' % (i, i) for i in range(DEEP)) + '</root>',
        'entities-100000': DECLARATION + '<root name="' + '&amp;&#x41;' * DEEP + '">' + item + '</root>',
    }


def payload(content, declared=None):
    length = len(content) if declared is None else declared
    return struct.pack('<I', length) + zlib.compress(content, 9)


def payload_seeds():
    return {
        'zeros-64-megabytes': payload(b'\0' * (64 * MEGABYTE)),
        'varied-megabyte': payload(bytes((i * 7919) & 0xFF for i in range(MEGABYTE))),
        'zeros-declared-one-less': payload(b'\0' * MEGABYTE, MEGABYTE - 1),
    }


def ini_seeds():
    header = 'SetupType\tHasRun\tSection99999\tk\t1\n'
    return {
        'value-of-a-megabyte': header + '[SetupType]\nHasRun=' + '7' * MEGABYTE + '\n',
        'sections-100000': header + ''.join('[Section%d]\nk=%d\n' % (i, i) for i in range(DEEP)),
        'one-line-of-a-megabyte': header + '[' * MEGABYTE,
    }


def http_seeds():
    chunks = ''.join('1\r\nx\r\n' for _ in range(DEEP)) + '0\r\n\r\n'
    return {
        'body-of-4-megabytes': 'HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n' % (4 * MEGABYTE) +
                               'b' * (4 * MEGABYTE),
        'chunks-100000': 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n' + chunks,
        'header-of-a-megabyte': 'HTTP/1.1 200 OK\r\nLast-Modified: ' + 'm' * MEGABYTE + '\r\n\r\n',
        'headers-100000': 'HTTP/1.1 200 OK\r\n' + 'X-A: b\r\n' * DEEP + '\r\n',
    }


def signature_seeds():
    # A megabyte of manifest behind a signature the key never made.
    return {'forged-megabyte-manifest': b'untrusted comment: x\n' + b'RW' * 50 + b'\\x' +
            b'<item name="a"/>' * 65536 + b'\x00'}


def held_chunk_repeated(seed_name, times):
    """The index of a small seed with its first chunk, one the target's installed
    file holds, named times over, every number and the checksum made to agree: it
    would make gigabytes of content out of a file of half a megabyte."""
    corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'chunk_index')
    with open(os.path.join(corpus, seed_name), 'rb') as seed:
        index = seed.read()
    header_size, entry_size = 60, 40
    entry = index[header_size:header_size + entry_size]
    content_length = struct.unpack('<I', entry[:4])[0] * times
    body = (index[:8] + struct.pack('<Q', content_length) + index[16:header_size - 4] +
            struct.pack('<I', times) + entry * times)
    return body + hashlib.sha256(body).digest()


def chunk_index_seeds():
    return {
        'plain-held-chunk-100000-times': held_chunk_repeated('old-plain', 100000),
        'compressed-held-chunk-100000-times': held_chunk_repeated('old-compressed', 100000),
    }


def main():
    output = sys.argv[1]
    for target, seeds in (('manifest', manifest_seeds()), ('payload', payload_seeds()),
                          ('profile_ini', ini_seeds()), ('http_response', http_seeds()),
                          ('signature', signature_seeds()), ('chunk_index', chunk_index_seeds())):
        folder = os.path.join(output, target)
        os.makedirs(folder, exist_ok=True)
        for name, content in seeds.items():
            data = content if isinstance(content, bytes) else content.encode()
            with open(os.path.join(folder, name), 'wb') as seed:
                seed.write(data)


if __name__ == '__main__':
    main()
