#!/usr/bin/env bash
# Prints a generated worksheet of about 50 pages (sections of wrapped paragraphs with accented
# letters) to a PostScript file with oxwtool print-ps (load, layout with AFM metrics, pagination,
# prolog and pages), beside GNU enscript turning the same words, one paragraph a line, into
# word-wrapped PostScript in Times-Roman 12. Prints each best processor time, the page counts
# and the ratio ours / enscript (below 1: we are faster).
# Usage: bench/print_vs_enscript.sh [release build directory with the tests' tools] [rounds]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
build=${1:-build-bench}
rounds=${2:-5}
oxwtool="$build/tests/tools/oxwtool"
require_built "$oxwtool"
if ! command -v enscript >/dev/null; then
  echo "installing enscript" >&2
  apt-get install -y enscript >/dev/null || { apt-get update >/dev/null && apt-get install -y enscript >/dev/null; }
fi
bench_work

python3 - "$work/sheet.oxw" "$work/sheet.txt" <<'PY'
import random, sys
random.seed(11)
words = "the of series limit polynomial integrate matrix sum caf\351 na\357ve r\351sum\351 x^2 (a+b)".split()
def quoted(s):
    out = []
    for c in s:
        if c in '\\"{}':
            out.append('\\' + c)
        elif ord(c) > 126:
            out.append('\\%03o' % ord(c))
        else:
            out.append(c)
    return '"' + "".join(out) + '" '
sheet = ['{VERSION 3 0 "IBM INTEL LINUX" "3.0" }\n{SECT 0 ']
text = []
for s in range(25):
    title = "Section %d" % s
    sheet.append('{SECT 0 {PARA 3 "" 0 "" {TEXT -1 %d %s}}' % (len(title), quoted(title)))
    text.append(title)
    for p in range(29):
        line = " ".join(random.choice(words) for _ in range(random.randint(20, 40)))
        sheet.append('{PARA 0 "" 0 "" {TEXT -1 %d %s}}\n' % (len(line), quoted(line)))
        text.append(line)
    sheet.append('}\n')
sheet.append('}\n')
open(sys.argv[1], "w", encoding="latin-1").write("".join(sheet))
open(sys.argv[2], "w", encoding="latin-1").write("\n".join(text) + "\n")
PY

ours=$(best "$oxwtool" print-ps "$work/sheet.oxw" "$work/ours.ps")
peer=$(best enscript -q -B --word-wrap -X latin1 -f Times-Roman12 -p "$work/peer.ps" "$work/sheet.txt")
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage "$work/ours.ps" >/dev/null 2>&1 ||
  { echo "Ghostscript cannot read the printed worksheet" >&2; exit 1; }
printf "oxwtool print-ps   %8.3f s  %s pages\n" "$ours" "$(sed -n 's/^%%Pages: //p' "$work/ours.ps")"
printf "enscript           %8.3f s  %s pages\n" "$peer" "$(sed -n 's/^%%Pages: //p' "$work/peer.ps" | tail -1)"
printf "ratio ours / enscript  %.2f\n" "$(echo "$ours / $peer" | bc -l)"
