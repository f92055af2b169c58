#!/usr/bin/env bash
# Times decimal output of a 500000-digit integer, 10^6 lines written and read through iolib, and
# the XML writing and reading of a 65535-term sum in the orvex program, the same work in Python 3,
# and prints each timing with the ratio ours / Python (below 1: we are faster). Each side runs
# several times and keeps its best figure, so that a busy machine favours neither.
# Usage: bench/io_vs_python.sh [build directory configured with -DORVEX_BENCH=ON] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
build=${1:-/work/build-bench}
rounds=${2:-3}
orvex="$build/orvex/bin/orvex"
require_built "$orvex"
bench_work

# The program prints the processor times around each piece of work.
cat >"$work/io.ov" <<OV
x := 10^500000 - 1:
t0 := time(): s := sprintf("%d", x): t1 := time():
printf("decimal_500000 %.9f %.9f\n", t0, t1);
t0 := time(): fd := fopen("$work/lines.txt", WRITE):
for i to 10^6 do writeline(fd, "a line of text") od: fclose(fd): t1 := time():
printf("write_lines_1000000 %.9f %.9f\n", t0, t1);
t0 := time(): fd := fopen("$work/lines.txt", READ):
while readline(fd) <> 0 do od: fclose(fd): t1 := time():
printf("read_lines_1000000 %.9f %.9f\n", t0, t1);
# The sum's document: 65535 = 2^16 - 1 terms, gathered by doubling (the kernel has no seq yet).
c := " 7": d := "": for i to 16 do d := cat(d, c); c := cat(c, c) od:
e := sscanf(cat("<plus>", d, " </plus>"), "%5M")[1]:
# Twenty times each, for the clock's millisecond steps.
t0 := time(): for k to 20 do s := sprintf("%M", e) od: t1 := time():
printf("xml_write_65535_x20 %.9f %.9f\n", t0, t1);
t0 := time(): for k to 20 do r := sscanf(s, "%5M") od: t1 := time():
printf("xml_read_65535_x20 %.9f %.9f\n", t0, t1);
OV

cat >"$work/io.py" <<PY
import sys, time
import xml.etree.ElementTree as ET
sys.set_int_max_str_digits(0)

def timed(name, f):
    start = time.process_time()
    f()
    print(f"{name} {time.process_time() - start:.9f}")

x = 10**500000 - 1
timed("decimal_500000", lambda: str(x))
def write_lines():
    with open("$work/lines.py.txt", "w") as f:
        for i in range(10**6):
            f.write("a line of text\n")
def read_lines():
    with open("$work/lines.py.txt") as f:
        for line in f:
            pass
timed("write_lines_1000000", write_lines)
timed("read_lines_1000000", read_lines)
root = ET.Element("plus")
for i in range(65535):
    ET.SubElement(root, "i").text = "7"
text = []
def write_20():
    for k in range(20):
        text[:] = [ET.tostring(root)]
def read_20():
    for k in range(20):
        ET.fromstring(text[0])
timed("xml_write_65535_x20", write_20)
timed("xml_read_65535_x20", read_20)
PY

best_of() { awk '!($1 in t) { order[++n] = $1; t[$1] = $2 } $2 < t[$1] { t[$1] = $2 } END { for (i = 1; i <= n; i++) print order[i], t[order[i]] }'; }
: >"$work/ours.all"
: >"$work/python.all"
for ((round = 0; round < rounds; round++)); do
  "$orvex" -q <"$work/io.ov" | awk '{ printf "%s %.9f\n", $1, $3 - $2 }' >>"$work/ours.all"
  python3 "$work/io.py" >>"$work/python.all"
done
best_of <"$work/ours.all" >"$work/ours"
best_of <"$work/python.all" >"$work/python"
printf '%-24s %12s %12s %9s\n' operation "orvex s" "python s" "/python"
while read -r name seconds; do
  py_s=$(awk -v n="$name" '$1 == n { print $2 }' "$work/python")
  awk -v n="$name" -v a="$seconds" -v p="${py_s:--}" 'BEGIN {
    rp = (p == "-" || p == 0) ? "-" : sprintf("%.3f", a / p)
    printf "%-24s %12.4g %12s %9s\n", n, a, p, rp }'
done <"$work/ours"
