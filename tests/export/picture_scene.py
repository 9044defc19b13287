"""Prints the text of a PNG's "tavix-scene" chunk (compressed iTXt), or "no chunk".

usage: picture_scene.py FILE.png
Exits 1 when the chunk is there but not compressed.
"""
import struct
import sys
import zlib


def main():
    data = open(sys.argv[1], "rb").read()
    at = 8
    while at + 8 <= len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        kind, body = data[at + 4 : at + 8], data[at + 8 : at + 8 + length]
        at += 12 + length
        if kind != b"iTXt":
            continue
        key, rest = body.split(b"\0", 1)
        if key != b"tavix-scene":
            continue
        compressed, rest = rest[0], rest[2:]
        _, rest = rest.split(b"\0", 1)  # language
        _, rest = rest.split(b"\0", 1)  # translated keyword
        if not compressed:
            print("the chunk is not compressed")
            sys.exit(1)
        sys.stdout.buffer.write(zlib.decompress(rest))
        return
    print("no chunk")


main()
