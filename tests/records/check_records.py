#!/usr/bin/env python3
"""An independent reader of worksheet record texts.

Runs the record unit tests with ORVEX_RECORD_TEXTS set, so that they keep every record text they
write, then parses each text by the record grammar: brace records of a tag and fields; quoted
fields with the escapes backslash n, quote, backslash, braces and three octal digits, and the
continuation backslash '+' at a line break after a blank; integers and doubles; packed fields
whose quoted-data characters decode to their end marker. Style records must have their fields.
No line may pass 70 characters unless it holds a single piece.
"""

import os
import re
import shutil
import subprocess
import sys

LINE_LIMIT = 70
NUMBER = re.compile(r"-?[0-9]+(\.[0-9]+)?$")


class BadRecord(Exception):
    pass


class Reader:
    def __init__(self, text):
        self.text = text
        self.at = 0

    def peek(self):
        return self.text[self.at] if self.at < len(self.text) else ""

    def take(self):
        c = self.peek()
        if not c:
            raise BadRecord("unexpected end at %d" % self.at)
        self.at += 1
        return c

    def blanks(self):
        while self.peek() in (" ", "\n"):
            self.at += 1

    def quoted(self):
        start = self.at
        if self.take() != '"':
            raise BadRecord("quoted field expected at %d" % start)
        out = bytearray()
        while True:
            c = self.take()
            if c == '"':
                return bytes(out)
            if c == "\n":
                continue
            if c in "{}":
                raise BadRecord("unescaped brace in a quoted field at %d" % (self.at - 1))
            if ord(c) < 0x20 or ord(c) > 0x7E:
                raise BadRecord("raw byte %d in a quoted field" % ord(c))
            if c != "\\":
                out.append(ord(c))
                continue
            e = self.take()
            if e == "+":
                if out[-1:] != b" " or self.peek() != "\n":
                    raise BadRecord("continuation not after a blank before a break at %d" % self.at)
                continue
            if e == "n":
                out.append(10)
            elif e in '"\\{}':
                out.append(ord(e))
            elif e in "01234567":
                digits = e + self.take() + self.take()
                if not re.match(r"[0-3][0-7][0-7]$", digits):
                    raise BadRecord("bad octal escape %r" % digits)
                value = int(digits, 8)
                if 0x20 <= value <= 0x7E and chr(value) not in '"\\{}':
                    raise BadRecord("printable byte %d written as an escape" % value)
                out.append(value)
            else:
                raise BadRecord("unknown escape %r" % e)

    def token(self):
        start = self.at
        while self.peek() not in ("", " ", "\n", "{", "}", '"'):
            self.at += 1
        return self.text[start:self.at]

    def field(self):
        """One field: ('record', tag, fields), ('quoted', bytes) or ('atom', text)."""
        c = self.peek()
        if c == "{":
            return self.record()
        if c == '"':
            return ("quoted", self.quoted())
        word = self.token()
        if not word:
            raise BadRecord("field expected at %d, found %r" % (self.at, c))
        return ("atom", word)

    def record(self):
        self.take()
        tag = self.token()
        if not re.match(r"[A-Z][A-Z0-9]*$", tag):
            raise BadRecord("bad tag %r" % tag)
        fields = []
        while True:
            self.blanks()
            if self.peek() == "}":
                self.take()
                return ("record", tag, fields)
            fields.append(self.field())


def decode_quoted_data(chars):
    """The quoted-data decoder: bytes, or an error text; the end marker must close the field."""
    table = [0] * 4096
    h = 0
    out = bytearray()
    literal = None
    i = 0
    while True:
        if i >= len(chars):
            return "unexpected EOF"
        c = chars[i]
        i += 1
        bits = 6
        last = False
        if chr(c).isdigit():
            bits = c - ord("0") - 1
            last = True
            if i >= len(chars):
                return "unexpected EOF"
            c = chars[i]
            i += 1
        if not (ord(":") <= c <= ord("y")):
            return "character %r outside the groups" % chr(c)
        group = c - ord(":")
        for b in range(bits):
            bit = (group >> b) & 1
            if literal is not None:
                literal[0] |= bit << literal[1]
                literal[1] += 1
                if literal[1] == 8:
                    out.append(literal[0])
                    table[h] = literal[0]
                    h = (h * 16 + literal[0]) % 4096
                    literal = None
            elif bit:
                literal = [0, 0]
            else:
                out.append(table[h])
                h = (h * 16 + table[h]) % 4096
        if last:
            if literal is not None:
                return "ran out of bits in the middle of a byte"
            if i != len(chars):
                return "characters after the end marker"
            return bytes(out)


def is_int(field):
    return field[0] == "atom" and re.match(r"-?[0-9]+$", field[1])


def check_fields(item):
    """The shapes of the records whose fields are known."""
    if item[0] != "record":
        if item[0] == "atom" and not NUMBER.match(item[1]) and not item[1].isidentifier():
            raise BadRecord("bad word %r" % item[1])
        return
    tag, fields = item[1], item[2]
    if tag == "CSTYLE":
        shape = [f[0] for f in fields]
        if len(fields) not in (18, 19) or shape[0] != "quoted" or shape[3] != "quoted" or not all(
            is_int(f) for i, f in enumerate(fields) if i not in (0, 3)
        ):
            raise BadRecord("CSTYLE fields %r" % (fields,))
    elif tag == "PSTYLE":
        if (
            len(fields) != 19
            or fields[0][0] != "quoted"
            or not all(is_int(f) for f in fields[1:4])
            or fields[3][1] != "1"
            or fields[4][:2] != ("record", "CSTYLE")
            or not all(is_int(f) for f in fields[5:])
        ):
            raise BadRecord("PSTYLE fields %r" % (fields,))
    elif tag == "USTYLETAB":
        tags = [f[1] for f in fields if f[0] == "record"]
        if len(tags) != len(fields) or tags != sorted(tags):
            raise BadRecord("USTYLETAB holds %r" % tags)
    elif tag == "BITMAP":
        for kind, data in zip(fields, fields[1:]):
            if kind == ("atom", "1") and data[0] == "quoted":
                decoded = decode_quoted_data(data[1])
                if isinstance(decoded, str):
                    raise BadRecord("packed field: " + decoded)
    for f in fields:
        check_fields(f)


def check_text(text):
    for number, line in enumerate(text.split("\n"), 1):
        if len(line) > LINE_LIMIT and " " in line.rstrip(" "):
            raise BadRecord("line %d has %d characters" % (number, len(line)))
    reader = Reader(text)
    while True:
        reader.blanks()
        if not reader.peek():
            return
        check_fields(reader.field())


def main():
    test_binary, directory, filters = sys.argv[1], sys.argv[2], sys.argv[3:]
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    env = dict(os.environ, ORVEX_RECORD_TEXTS=directory)
    arguments = [test_binary, "--gtest_brief=1"] + ["--gtest_filter=" + f for f in filters]
    run = subprocess.run(arguments, env=env, capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout + run.stderr)
        print("the record tests failed")
        return 1
    names = sorted(os.listdir(directory))
    if not names:
        print("the record tests kept no texts")
        return 1
    failed = 0
    for name in names:
        with open(os.path.join(directory, name), "rb") as f:
            raw = f.read()
        try:
            check_text(raw.decode("ascii"))
        except (BadRecord, UnicodeDecodeError) as error:
            print("%s: %s" % (name, error))
            failed += 1
    print("%d record texts read, %d bad" % (len(names), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
