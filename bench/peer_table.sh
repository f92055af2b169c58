# Sourced by the benchmarks that run beside PARI/GP and Python: the best figure per name over
# all rounds, and the table of timings with the ratios ours / gp and ours / Python.

# Keeps the smallest time per name over all rounds, in the order of the first round.
best_of() { awk '!($1 in t) { order[++n] = $1; t[$1] = $2 } $2 < t[$1] { t[$1] = $2 } END { for (i = 1; i <= n; i++) print order[i], t[order[i]] }'; }

# peer_table DIR: DIR holds ours.all, gp.all and python.all, lines "name seconds" of every round.
peer_table() {
  local dir=$1 name seconds gp_s py_s
  for who in ours gp python; do best_of <"$dir/$who.all" >"$dir/$who"; done
  printf '%-28s %12s %12s %12s %9s %9s\n' operation "orvex s" "gp s" "python s" "/gp" "/python"
  while read -r name seconds; do
    gp_s=$(awk -v n="$name" '$1 == n { print $2 }' "$dir/gp")
    py_s=$(awk -v n="$name" '$1 == n { print $2 }' "$dir/python")
    awk -v n="$name" -v a="$seconds" -v g="${gp_s:--}" -v p="${py_s:--}" 'BEGIN {
      rg = (g == "-" || g == 0) ? "-" : sprintf("%.3f", a / g)
      rp = (p == "-" || p == 0) ? "-" : sprintf("%.3f", a / p)
      printf "%-28s %12.4g %12s %12s %9s %9s\n", n, a, g, p, rg, rp }'
  done <"$dir/ours"
}

# peer_rounds DIR ROUNDS ORVEX STEM: ROUNDS runs of DIR/STEM.ov in orvex, DIR/STEM.gp in gp and
# DIR/STEM.py in Python (when there is one), each line "name seconds" gathered into DIR's
# ours.all, gp.all and python.all; then the table.
peer_rounds() {
  local dir=$1 rounds=$2 orvex=$3 stem=$4 round
  : >"$dir/ours.all"
  : >"$dir/gp.all"
  : >"$dir/python.all"
  for ((round = 0; round < rounds; round++)); do
    "$orvex" -q <"$dir/$stem.ov" | grep -E '^[a-z_0-9]+ [0-9.e+-]+$' >>"$dir/ours.all"
    gp -q -f "$dir/$stem.gp" 2>/dev/null >>"$dir/gp.all"
    if [ -f "$dir/$stem.py" ]; then python3 "$dir/$stem.py" >>"$dir/python.all"; fi
  done
  peer_table "$dir"
}
