"""Binary PPM screenshots of the window tests: read_ppm gives width, height and the RGB bytes.

ppm.py IMAGE X,Y...: prints the colour of each point as RRGGBB, one a line.
"""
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


def main():
    w, h, pixels = read_ppm(sys.argv[1])
    for point in sys.argv[2:]:
        x, y = (int(v) for v in point.split(","))
        if not (0 <= x < w and 0 <= y < h):
            raise SystemExit("%s is outside the %dx%d image" % (point, w, h))
        print(pixels[3 * (y * w + x):3 * (y * w + x) + 3].hex())


if __name__ == "__main__":
    main()
