#!/usr/bin/env python3
"""Prints the block structure of a GIF file, one item a line, so a test can compare it:
   screen WxH table=N    the logical screen and the size of the global colour table
   loop                  the looping application extension
   control P D T         a graphic control extension: packed byte, delay, transparent index
   image WxH lzw=B       an image descriptor with its LZW minimum code size
   trailer
Exits 1 with a message when the file is not a well-formed GIF89a."""
import sys


def fail(message):
    print("bad GIF: " + message)
    sys.exit(1)


def main(path):
    data = open(path, "rb").read()
    if data[:6] != b"GIF89a":
        fail("no GIF89a signature")
    width, height = data[6] | data[7] << 8, data[8] | data[9] << 8
    packed = data[10]
    table = 2 << (packed & 7) if packed & 0x80 else 0
    print("screen %dx%d table=%d" % (width, height, table))
    pos = 13 + 3 * table

    def sub_blocks(pos):
        while True:
            if pos >= len(data):
                fail("data ends inside sub-blocks")
            n = data[pos]
            pos += 1 + n
            if n == 0:
                return pos

    while True:
        if pos >= len(data):
            fail("no trailer")
        kind = data[pos]
        if kind == 0x3B:
            print("trailer")
            if pos + 1 != len(data):
                fail("bytes after the trailer")
            return
        if kind == 0x21:
            label = data[pos + 1]
            if label == 0xFF and data[pos + 2:pos + 14] == b"\x0bNETSCAPE2.0":
                print("loop")
            elif label == 0xF9:
                print("control %d %d %d" % (data[pos + 3], data[pos + 4] | data[pos + 5] << 8,
                                            data[pos + 6]))
            else:
                print("extension %d" % label)
            pos = sub_blocks(pos + 2)
        elif kind == 0x2C:
            w, h = data[pos + 5] | data[pos + 6] << 8, data[pos + 7] | data[pos + 8] << 8
            print("image %dx%d lzw=%d" % (w, h, data[pos + 10]))
            pos = sub_blocks(pos + 11)
        else:
            fail("unknown block 0x%02x at %d" % (kind, pos))


main(sys.argv[1])
