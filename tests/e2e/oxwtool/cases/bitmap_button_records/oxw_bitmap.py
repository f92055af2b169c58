"""Worksheets with BITMAP records, made and taken apart independently of the worksheet program.

  oxw_bitmap.py write OUT WIDTH HEIGHT [STORED_W STORED_H STORED_ASCENT]
      a worksheet whose paragraph holds a text, a bitmap of the picture below (24-bit BMP in a
      packed field) and a button
  oxw_bitmap.py extract IN OUT.bmp
      the BMP of the first BITMAP record of IN
  oxw_bitmap.py grey IN.ps WIDTH HEIGHT
      whether the first image of the PostScript file holds the picture's greys, row by row

The picture: red = 6 x, green = 8 y (at most 255), blue 255 on the border, else 0.
"""
import struct
import sys


def pixel(x, y, w, h):
    border = x in (0, w - 1) or y in (0, h - 1)
    return (min(255, 6 * x), min(255, 8 * y), 255 if border else 0)


def bmp(w, h):
    row = (3 * w + 3) // 4 * 4
    rows = b""
    for y in range(h - 1, -1, -1):
        line = b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y, w, h) for x in range(w)))
        rows += line + b"\0" * (row - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(rows), 0, 0, 54) + header + rows


# The quoted-data codec: a flag bit per byte (0 when the byte is the one that followed the same
# 12-bit context last time), then after a miss the byte's 8 bits; bits in 6-bit groups ':'..'y',
# ended by a digit (bits in the last group + 1) and the last group.
def encode(data):
    table = [0] * 4096
    h = 0
    out = []
    group = bits = 0

    def put(bit):
        nonlocal group, bits
        group |= bit << bits
        bits += 1
        if bits == 6:
            out.append(chr(ord(":") + group))
            group = bits = 0

    for b in data:
        if table[h] == b:
            put(0)
        else:
            table[h] = b
            put(1)
            for i in range(8):
                put((b >> i) & 1)
        h = (h * 16 + b) % 4096
    out.append(chr(ord("0") + bits + 1))
    out.append(chr(ord(":") + group))
    return "".join(out)


def decode(text):
    table = [0] * 4096
    h = 0
    out = bytearray()
    literal = None
    i = 0
    while True:
        c = text[i]
        i += 1
        bits = 6
        last = False
        if c.isdigit():
            bits = min(6, ord(c) - ord("0") - 1)
            last = True
            if bits < 0:
                break
            c = text[i]
            i += 1
        group = ord(c) - ord(":")
        for k in range(bits):
            bit = (group >> k) & 1
            if literal is not None:
                value, n = literal
                value |= bit << n
                if n + 1 == 8:
                    out.append(value)
                    table[h] = value
                    h = (h * 16 + value) % 4096
                    literal = None
                else:
                    literal = (value, n + 1)
            elif bit:
                literal = (0, 0)
            else:
                out.append(table[h])
                h = (h * 16 + table[h]) % 4096
        if last:
            break
    return bytes(out)


def escape(text):
    return "".join("\\" + c if c in '"\\{}' else c for c in text)


def unescape(field):
    out = []
    i = 0
    while i < len(field):
        if field[i] == "\\":
            i += 1
        out.append(field[i])
        i += 1
    return "".join(out)


def write(path, w, h, stored):
    record = "{BITMAP %d %d %d 1 \"%s\" }" % (*stored, escape(encode(bmp(w, h))))
    with open(path, "w") as f:
        f.write('{VERSION 3 0 "IBM INTEL LINUX" "3.0" }\n')
        f.write('{USTYLETAB {PSTYLE "Normal" -1 0 1 {CSTYLE "" -1 -1 "" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 }'
                '0 0 0 -1 -1 -1 0 0 0 0 0 0 -1 0 }}\n')
        f.write('{SECT 0 {PARA 0 "" 0 "" {TEXT -1 5 "Look " }' + record + '{BTN -1 "Press" }}}\n')


def extract(path, out):
    text = open(path).read().replace("\n", "")
    start = text.index("{BITMAP ")
    quote = text.index('"', start)
    end = quote + 1
    while text[end] != '"':
        end += 2 if text[end] == "\\" else 1
    with open(out, "wb") as f:
        f.write(decode(unescape(text[quote + 1:end])))


def grey(path, w, h):
    lines = open(path).read().split("\n")
    at = lines.index("drawbitmap") + 1
    data = ""
    while len(data) < 2 * w * h and at < len(lines):
        data += lines[at]
        at += 1
    want = "".join("%02x" % min(255, (59 * g + 30 * r + 11 * b) * 256 // 25500)
                   for y in range(h) for r, g, b in (pixel(x, y, w, h) for x in range(w)))
    print("greys as drawn" if data == want else "greys differ: %s, not %s" % (data[:40], want[:40]))


if sys.argv[1] == "grey":
    grey(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
elif sys.argv[1] == "write":
    w, h = int(sys.argv[3]), int(sys.argv[4])
    stored = tuple(int(a) for a in sys.argv[5:8]) if len(sys.argv) > 5 else (w, h, h)
    write(sys.argv[2], w, h, stored)
else:
    extract(sys.argv[2], sys.argv[3])
