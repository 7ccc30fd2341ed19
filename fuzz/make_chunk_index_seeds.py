#!/usr/bin/env python3
"""Writes the chunk index target's seeds into fuzz/corpus/chunk_index: the real
publisher's indexes of the two versions of the file that target updates, served
compressed and plain. Its contents are drawn exactly as chunk_index_fuzzer.cpp
draws them, so that a seed of the new version fetches and checks real chunks and
one of the old version is made of the installed file's chunks alone.
Usage: make_chunk_index_seeds.py [VELTRIN_PUBLISH] (default build/veltrin-publish)."""
import os
import shutil
import subprocess
import sys
import tempfile

CONTENT_SIZE = 512 << 10
WORDS = [b'castle ', b'dragon ', b'level ', b'quest ', b'gold ', b'\n']
MASK = (1 << 64) - 1


def content(seed, size):
    """Half bytes that do not compress, half words, drawn by 64-bit LCG steps."""
    state = seed
    out = bytearray()

    def draw():
        nonlocal state
        state = (state * 6364136223846793005 + 1442695040888963407) & MASK
        return state

    while len(out) < size // 2:
        out.append(draw() >> 56)
    while len(out) < size:
        out += WORDS[(draw() >> 33) % len(WORDS)]
    return bytes(out[:size])


def edited(old):
    return old[:150000] + content(2, 1000) + old[151000:400000] + content(3, 4000) + old[400000:]


def published_index(publisher, file_content, compress):
    with tempfile.TemporaryDirectory() as work:
        release = os.path.join(work, 'release')
        server = os.path.join(work, 'server')
        os.makedirs(os.path.join(release, 'data'))
        os.makedirs(server)
        with open(os.path.join(release, 'QuilloGameCenter.exe'), 'wb') as lobby:
            lobby.write(b'#!/bin/sh\n')
        with open(os.path.join(release, 'data', 'world.pak'), 'wb') as data:
            data.write(file_content)
        subprocess.run([publisher, '--delta-above', '16K', '--compress', compress,
                        release + '/', server], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(server, 'data', 'world.pak.zlib.chunks'), 'rb') as index:
            return index.read()


def main():
    publisher = sys.argv[1] if len(sys.argv) > 1 else 'build/veltrin-publish'
    corpus = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'chunk_index')
    shutil.rmtree(corpus, ignore_errors=True)
    os.makedirs(corpus)
    old = content(1, CONTENT_SIZE)
    for version, file_content in (('new', edited(old)), ('old', old)):
        for compress, form in (('always', 'compressed'), ('never', 'plain')):
            with open(os.path.join(corpus, '%s-%s' % (version, form)), 'wb') as seed:
                seed.write(published_index(publisher, file_content, compress))


if __name__ == '__main__':
    main()
