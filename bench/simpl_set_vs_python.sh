#!/usr/bin/env bash
# Runs the set benchmark and Python 3 building a set of the same strings, and prints each timing
# with the ratios ours / Python and ours / the former std::sort rule (below 1: we are faster).
# Usage: bench/simpl_set_vs_python.sh [build directory configured with -DORVEX_BENCH=ON]
set -euo pipefail
source "$(dirname "$0")/prologue.sh"
build=${1:-/work/build-bench}
bench="$build/bench/simpl_set"
require_built "$bench"
bench_work
cat >"$work/sets.py" <<'PY'
import time
def best(f, reps=5):
    t = float("inf")
    for _ in range(reps):
        start = time.process_time()
        f()
        t = min(t, time.process_time() - start)
    return t
for n in (10000, 100000, 131070):
    created = ["s%d" % k for k in range(n)]
    reversed_ = created[::-1]
    scrambled = list(created)
    for i in range(n - 1, 0, -1):
        j = (i * 2654435761) % (2 ** 32) % (i + 1)
        scrambled[i], scrambled[j] = scrambled[j], scrambled[i]
    canonical = set(scrambled)
    print("set_created_%d %.9f" % (n, best(lambda: set(created))))
    print("set_reversed_%d %.9f" % (n, best(lambda: set(reversed_))))
    print("set_scrambled_%d %.9f" % (n, best(lambda: set(scrambled))))
    print("set_canonical_%d %.9f" % (n, best(lambda: set(canonical))))
PY
"$bench" >"$work/ours"
python3 "$work/sets.py" >"$work/python"
printf "%-22s %12s %12s %12s %8s %8s\n" case ours_s former_s python_s /former /python
join <(sort "$work/ours") <(sort "$work/python") |
  awk '{ printf "%-22s %12.6f %12.6f %12.6f %8.2f %8.2f\n", $1, $2, $3, $4, $2 / $3, $2 / $4 }'
