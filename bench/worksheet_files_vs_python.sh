#!/usr/bin/env bash
# Loads, lays out and saves a generated 5 MB worksheet with oxwtool (edit with an empty script:
# read, layout on the test device, full save), and reads and saves it without layout (roundtrip),
# against Python 3 parsing the same records into a tree (quoted fields unescaped) and writing the
# same bytes back; prints each best processor time and the ratio ours / Python (below 1: we
# are faster).
# Usage: bench/worksheet_files_vs_python.sh [build directory] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
oxwtool="$build/tests/tools/oxwtool"
require_built "$oxwtool"
bench_work

# 100 sections of 90 paragraphs, each a line of 4 to 10 texts of about 60 characters in the
# built-in styles, with braces and quotes to escape: about 5 MB once saved.
python3 - "$work/raw.oxw" <<'PY'
import random, sys
random.seed(7)
words = "the of integrate series {limit} \"quoted\" polynomial x^2 back\\slash matrix sum".split()
out = ['{VERSION 3 0 "IBM INTEL LINUX" "3.0" }\n{USTYLETAB }\n{SECT 0 ']
def quoted(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"').replace('{', '\\{').replace('}', '\\}') + '" '
for s in range(100):
    out.append('{SECT 0 {PARA 3 "" 0 "" {TEXT -1 %d %s}}' % (len("Section %d" % s), quoted("Section %d" % s)))
    for p in range(90):
        out.append('{PARA 0 "" 0 "" ')
        for t in range(random.randint(4, 10)):
            text = " ".join(random.choice(words) for _ in range(9))
            out.append('{TEXT %d %d %s}' % (random.choice([-1, -1, 21, 22]), len(text), quoted(text)))
        out.append('}\n')
    out.append('}\n')
out.append('}\n')
open(sys.argv[1], "w").write("".join(out))
PY
# The worksheet as the program saves it, so that both sides read and write the same bytes.
"$oxwtool" roundtrip "$work/raw.oxw" "$work/big.oxw" >/dev/null
: >"$work/empty.script"

cat >"$work/peer.py" <<'PY'
import sys, time

# A record tree that keeps every token's text: quoted fields are unescaped for their value, and
# writing joins the tokens' texts, so the bytes come back unchanged.
def parse(data):
    root, stack, i, n = [], [], 0, len(data)
    node = root
    while i < n:
        c = data[i]
        if c in " \n":
            j = i
            while j < n and data[j] in " \n":
                j += 1
            node.append(("blank", data[i:j]))
            i = j
        elif c == '"':
            j, value = i + 1, []
            while data[j] != '"':
                if data[j] == "\\":
                    nxt = data[j + 1]
                    if nxt != "+":  # "\\+" marks a line broken inside the field
                        value.append({"n": "\n"}.get(nxt, nxt))
                    j += 2
                elif data[j] == "\n":  # the break itself is no character of the field
                    j += 1
                else:
                    value.append(data[j])
                    j += 1
            node.append(("quoted", "".join(value), data[i:j + 1]))
            i = j + 1
        elif c == "{":
            j = i + 1
            while data[j] not in " \n}":
                j += 1
            child = [("tag", data[i:j])]
            node.append(child)
            stack.append(node)
            node = child
            i = j
        elif c == "}":
            node.append(("end", "}"))
            node = stack.pop()
            i += 1
        else:
            j = i
            while data[j] not in " \n}":
                j += 1
            node.append(("word", data[i:j]))
            i = j
    return root

def write(node, out):
    for item in node:
        if isinstance(item, list):
            write(item, out)
        else:
            out.append(item[-1])

def run(source, target):
    data = open(source).read()
    tree = parse(data)
    out = []
    write(tree, out)
    open(target, "w").write("".join(out))

start = time.perf_counter()
run(sys.argv[1], sys.argv[2])
print(f"{time.perf_counter() - start:.6f}")
PY

size=$(stat -c %s "$work/big.oxw")
edit=$(best "$oxwtool" edit "$work/big.oxw" "$work/empty.script" "$work/ours.oxw")
cmp -s "$work/big.oxw" "$work/ours.oxw" || { echo "oxwtool edit changed the worksheet" >&2; exit 1; }
roundtrip=$(best "$oxwtool" roundtrip "$work/big.oxw" "$work/ours2.oxw")
peer=$(best python3 "$work/peer.py" "$work/big.oxw" "$work/peer.oxw")
cmp -s "$work/big.oxw" "$work/peer.oxw" || { echo "the Python peer changed the worksheet" >&2; exit 1; }
printf "worksheet of %d bytes\n" "$size"
printf "%-34s %10.3f s\n" "oxwtool load+layout+save" "$edit" "oxwtool load+save" "$roundtrip" \
  "python3 parse+write" "$peer"
printf "ratio load+layout+save / python   %.2f\n" "$(echo "$edit / $peer" | bc -l)"
printf "ratio load+save / python          %.2f\n" "$(echo "$roundtrip / $peer" | bc -l)"
