"""Screenshots of the window tests: read_ppm gives width, height and the RGB bytes of a binary
PPM; colour_at reads points straight from an xwd dump of a TrueColor window, which spares the
tests an ImageMagick run per screenshot.

ppm.py IMAGE X,Y...: prints the colour of each point as RRGGBB, one a line; IMAGE is a PPM, or
an xwd dump when its name ends in .xwd.
"""
import struct
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] != b"\n":
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit("not an 8-bit binary PPM")
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos:pos + 3 * w * h]


def xwd_reader(path):
    """A function from (x, y) to RRGGBB over an xwd dump in ZPixmap format of 24 or 32 bits."""
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, pixmap_format, w, h = fields[0], fields[2], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise SystemExit("not a TrueColor ZPixmap dump")
    start = header_size + 12 * ncolors
    size = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def colour(x, y):
        if not (0 <= x < w and 0 <= y < h):
            raise SystemExit("%d,%d is outside the %dx%d image" % (x, y, w, h))
        at = start + y * bytes_per_line + x * size
        pixel = int.from_bytes(data[at:at + size], order)
        rgb = bytearray()
        for mask in masks:
            shift = (mask & -mask).bit_length() - 1
            top = mask >> shift
            rgb.append(((pixel & mask) >> shift) * 255 // top if top else 0)
        return bytes(rgb).hex()

    return colour


def main():
    if sys.argv[1].endswith(".xwd"):
        colour = xwd_reader(sys.argv[1])
    else:
        w, h, pixels = read_ppm(sys.argv[1])

        def colour(x, y):
            if not (0 <= x < w and 0 <= y < h):
                raise SystemExit("%d,%d is outside the %dx%d image" % (x, y, w, h))
            return pixels[3 * (y * w + x):3 * (y * w + x) + 3].hex()
    for point in sys.argv[2:]:
        x, y = (int(v) for v in point.split(","))
        print(colour(x, y))


if __name__ == "__main__":
    main()
