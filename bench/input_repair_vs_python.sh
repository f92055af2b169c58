#!/usr/bin/env bash
# Input repair of a 10,000-character input (a sum of terms with implicit products, its closing
# parenthesis missing: the text, its structure repair and its operator repair are each parsed)
# beside Python 3 reading a program text of the same size: tokenize, and ast.parse. Prints the
# timings with the ratios ours / Python (below 1: we are faster).
# Usage: bench/input_repair_vs_python.sh [build directory configured with -DORVEX_BENCH=ON]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
build=${1:-/work/build-bench}
bench="$build/bench/input_repair"
require_built "$bench"
bench_work
cat >"$work/texts.py" <<'PY'
import sys
size = 10000
def fill(head, term, tail):
    body = head
    while len(body) + len(term) + len(tail) <= size:
        body += term
    return body + " " * (size - len(body) - len(tail)) + tail
# Ours needs both repairs; Python reads the repaired form of the same shape.
open(sys.argv[1], "w").write(fill("f(", "2x+3y*(z+1)-4a b+", "w"))
open(sys.argv[2], "w").write(fill("f(", "2*x+3*y*(z+1)-4*a*b+", "w)"))
PY
python3 "$work/texts.py" "$work/input.txt" "$work/peer.py"
cat >"$work/peer_time.py" <<'PY'
import ast, io, sys, time, tokenize
text = open(sys.argv[1]).read()
def best(f, reps=7, inner=20):
    t = float("inf")
    for _ in range(reps):
        start = time.process_time()
        for _ in range(inner):
            f()
        t = min(t, (time.process_time() - start) / inner)
    return t
n = len(text)
print("ast_parse_%d %.9f" % (n, best(lambda: ast.parse(text))))
print("tokenize_ast_parse_%d %.9f" % (n, best(lambda: (list(tokenize.generate_tokens(io.StringIO(text).readline)), ast.parse(text)))))
PY
"$bench" "$work/input.txt" >"$work/ours"
python3 "$work/peer_time.py" "$work/peer.py" >"$work/python"
get() { awk -v n="$1" '$1 == n { print $2 }' "$2"; }
repair=$(get repair_10000 "$work/ours")
parse=$(get parse_10000 "$work/ours")
ast_s=$(get ast_parse_10000 "$work/python")
both=$(get tokenize_ast_parse_10000 "$work/python")
printf '%-34s %12s %12s %9s\n' operation "orvex s" "python s" "/python"
awk -v a="$repair" -v p="$both" 'BEGIN { printf "%-34s %12.6f %12.6f %9.3f\n", "repair vs tokenize+ast.parse", a, p, a / p }'
awk -v a="$repair" -v p="$ast_s" 'BEGIN { printf "%-34s %12.6f %12.6f %9.3f\n", "repair vs ast.parse", a, p, a / p }'
awk -v a="$parse" -v p="$ast_s" 'BEGIN { printf "%-34s %12.6f %12.6f %9.3f\n", "parse alone vs ast.parse", a, p, a / p }'
