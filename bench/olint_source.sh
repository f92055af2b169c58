#!/usr/bin/env bash
# olint over a generated source file of 5,000 lines, against the kernel parsing the same file
# (orvex -P: parse only) as the peer; prints both best times and the ratio olint / orvex -P.
# Usage: bench/olint_source.sh [build directory of a Release build] [rounds]
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
bin="$build/orvex/bin"
for program in olint orvex; do
  [ -x "$bin/$program" ] || { echo "no $bin/$program: build a Release tree first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_file="$work/generated.mpl"
# 250 procedures of 20 lines: locals, loops, conditions, calls, sums and products.
awk 'BEGIN {
  for (p = 1; p <= 250; ++p) {
    printf "p%d := proc(x, y, n)\n", p
    printf "  local i, j, s, t, u;\n"
    printf "  s := 0;\n"
    printf "  t := [x, y, n];\n"
    printf "  for i from 1 to n do\n"
    printf "    for j in t do\n"
    printf "      s := s + i*j^2 - 3*x*y + p%d(x - 1, y + 1, n - i);\n", (p > 1 ? p - 1 : 1)
    printf "    od;\n"
    printf "  od;\n"
    printf "  if s > 100 then\n"
    printf "    u := seq(k^2, k = 1 .. n);\n"
    printf "  elif s < 0 then\n"
    printf "    u := map(sin, t);\n"
    printf "  else\n"
    printf "    u := {x, y, s};\n"
    printf "  fi;\n"
    printf "  t := subs(x = y, [s, u]);\n"
    printf "  print(s, t, u);\n"
    printf "  RETURN(s + x*y/(n + 1))\n"
    printf "end;\n"
  }
}' >"$source_file"

empty="$work/empty"
mkdir "$empty"
best() {  # best CPU seconds of one command over the rounds
  local best_time=""
  for ((round = 0; round < rounds; ++round)); do
    local start end elapsed
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    elapsed=$(echo "$end - $start" | bc -l)
    if [ -z "$best_time" ] || [ "$(echo "$elapsed < $best_time" | bc -l)" = 1 ]; then best_time=$elapsed; fi
  done
  echo "$best_time"
}
ours=$(HOME="$empty" ORVEX="$empty" best "$bin/olint" -q -s -b "$empty" "$source_file")
peer=$(HOME="$empty" ORVEX="$build/orvex" best "$bin/orvex" -q -s -P "$source_file")
printf 'olint over %d lines: %.3f s\n' "$(wc -l <"$source_file")" "$ours"
printf 'orvex -P (parse only): %.3f s\n' "$peer"
printf 'ratio olint / orvex -P: %.2f\n' "$(echo "$ours / $peer" | bc -l)"
